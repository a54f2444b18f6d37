#!/usr/bin/env bash
# Tests of the project's own scripts (set-up, display check, test and benchmark harness).
#   tests/scripts/run.sh [NAME_test.sh...]
set -uo pipefail
cd "$(dirname "$0")" || exit 1
if (($# > 0)); then files=("$@"); else files=(*_test.sh); fi
failed=()
for f in "${files[@]}"; do
  echo "== tests/scripts/$f"
  bash "./$f" || failed+=("$f")
done
if ((${#failed[@]})); then
  echo "script tests FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "script tests passed"
