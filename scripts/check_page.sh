#!/usr/bin/env bash
# The browser page's JavaScript held to the C++'s standard: its type check (TypeScript on the
# JSDoc types), its linter (ESLint) and formatter (Prettier), then the unit tests of its pure
# modules (node's own test runner). The browser tests and the page's benchmarks are checked alike. The tools come from the npm registry at the versions
# web/package-lock.json pins, installed into web/node_modules when missing or stale.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh page
# Installed afresh when the lock file changed since the last install (its copy in the folder).
stamp=web/node_modules/.brikfall-installed-lock.json
if ! cmp -s web/package-lock.json "$stamp" 2>/dev/null; then
    npm ci --prefix web --no-audit --no-fund
    cp web/package-lock.json "$stamp"
fi
bin=web/node_modules/.bin
# Everything checked below, by content: a second run on the same files (test-web.sh after test.sh
# in CI) says so and stops, as a build skips what is up to date.
checked=web/node_modules/.brikfall-checked
sum=$(find scripts/check_page.sh web tests/web bench/web bench/latency -type f \
    -not -path 'web/node_modules/*' -print0 | sort -z | xargs -0 sha256sum | sha256sum)
if [ "$(cat "$checked" 2>/dev/null)" = "$sum" ]; then
    echo "check_page.sh: the page's script is as it was when last checked (all passed)"
    exit 0
fi
"$bin/tsc" -p web/tsconfig.json
"$bin/tsc" -p web/tsconfig.tests.json
# The browser tests, their DevTools client and the page's benchmarks: node's scripts, held alike.
scripts=(tests/web bench/web bench/latency)
"$bin/tsc" -p web/tsconfig.scripts.json
"$bin/eslint" --config web/eslint.config.js --max-warnings 0 web "${scripts[@]}"
"$bin/prettier" --config web/prettier.config.js --ignore-path web/.prettierignore --check web "${scripts[@]}"
node --test tests/web/unit/*.test.mjs
echo "$sum" > "$checked"
