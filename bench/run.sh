#!/usr/bin/env bash
# Every benchmark: the C++ ones built in BUILD_DIR (Google Benchmark executables named *_bench),
# then the ones that need the real program under the end-to-end environment.
#   bench/run.sh [BUILD_DIR]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-build}
[[ "$BUILD" = /* ]] || BUILD="$ROOT/$BUILD"
status=0
while IFS= read -r exe; do
  echo "== $(basename "$exe")"
  "$exe" || status=1
done < <(find "$BUILD/bench" -type f -executable -name '*_bench' | sort)
for script in "$ROOT"/bench/*/run.sh; do
  echo "== $script"
  "$script" "$BUILD" || status=1
done
exit $status
