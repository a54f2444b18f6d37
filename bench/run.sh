#!/usr/bin/env bash
# Every benchmark, each inside the end-to-end environment (a private virtual display, session
# bus and sound server, a throw-away HOME): none of them touches the user's display or sound
# server, and they all see the same machine set-up.
#   bench/run.sh [BUILD_DIR]
# An area with its own bench/<area>/run.sh runs all of its benchmarks that way (it starts the
# program, runs scripts...); for any other area, each Google Benchmark executable built in
# BUILD_DIR/bench/<area> (named *_bench) runs on its own under tests/e2e/run.sh --exec.
# Exits 0 when every benchmark ran to its end; a failure does not stop the others.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-build}
[[ "$BUILD" = /* ]] || BUILD="$ROOT/$BUILD"
[[ -d "$BUILD/bench" ]] || { echo "bench: nothing built in $BUILD/bench (build first)" >&2; exit 1; }

failed=()
run_one() {  # run_one NAME CMD...
  local name=$1
  shift
  echo "== $name"
  "$@" || failed+=("$name")
}

for dir in "$ROOT"/bench/*/; do
  area=$(basename "$dir")
  if [[ -x "$dir/run.sh" ]]; then
    run_one "$area" "$dir/run.sh" "$BUILD"
    continue
  fi
  [[ -d "$BUILD/bench/$area" ]] || continue
  while IFS= read -r exe; do
    run_one "$area/$(basename "$exe")" "$ROOT/tests/e2e/run.sh" "$BUILD" --exec "$exe"
  done < <(find "$BUILD/bench/$area" -maxdepth 1 -type f -executable -name '*_bench' | sort)
done

if ((${#failed[@]})); then
  echo "bench: FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "bench: every benchmark ran"
