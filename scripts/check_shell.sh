#!/usr/bin/env bash
# Runs shellcheck on every shell script of the repository: the tracked files named *.sh and those
# whose first line asks for a shell (.ci/run). Any finding fails; a deliberate construct carries
# "# shellcheck disable=SCnnnn" with its reason on the line above.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts=()
while IFS= read -r -d '' f; do
    case "$f" in
    *.sh) scripts+=("$f") ;;
    *) if head -n 1 "$f" | grep -q -E '^#!.*\b(ba)?sh\b'; then scripts+=("$f"); fi ;;
    esac
done < <(git ls-files -z --cached --others --exclude-standard -- '*.sh' .ci scripts tests bench)
if [ ${#scripts[@]} -eq 0 ]; then
    echo "check_shell.sh: no shell script found" >&2
    exit 2
fi
if ! shellcheck --external-sources "${scripts[@]}"; then
    echo "check_shell.sh: shellcheck found problems" >&2
    exit 1
fi
echo "check_shell.sh: ${#scripts[@]} scripts clean"
