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
"$bin/tsc" -p web/tsconfig.json
"$bin/tsc" -p web/tsconfig.tests.json
# The browser tests, their DevTools client and the page's benchmarks: node's scripts, held alike.
scripts=(tests/web bench/web bench/latency)
"$bin/tsc" -p web/tsconfig.scripts.json
"$bin/eslint" --config web/eslint.config.js --max-warnings 0 web "${scripts[@]}"
"$bin/prettier" --config web/prettier.config.js --ignore-path web/.prettierignore --check web "${scripts[@]}"
node --test tests/web/unit/*.test.mjs
