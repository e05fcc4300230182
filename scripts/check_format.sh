#!/usr/bin/env bash
# Fails when a C++ file of ours drifts from the root .clang-format (fix with clang-format -i).
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z --cached --others --exclude-standard -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'tools/*.cpp' 'tools/*.h' \
    'bench/*.cpp' 'bench/*.h' | xargs -0 clang-format --dry-run -Werror
