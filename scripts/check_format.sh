#!/usr/bin/env bash
# Fails when a C++ file of ours drifts from the root .clang-format (fix with clang-format -i).
set -euo pipefail
cd "$(dirname "$0")/.."
find src tests tools bench -type f \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 clang-format --dry-run -Werror
