#!/usr/bin/env bash
# Bridge round trip, start-up and memory of the real program, under the end-to-end environment;
# start-up and memory beside the bare WebKitGTK program built in BUILD_DIR/bench/shell.
#   bench/shell/run.sh [BUILD_DIR]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-build}
[[ "$BUILD" = /* ]] || BUILD="$ROOT/$BUILD"
[[ -x "$BUILD/bench/shell/bare_program" ]] || { echo "bench: $BUILD/bench/shell/bare_program is not built" >&2; exit 1; }
export BENCH_BARE_PROGRAM="$BUILD/bench/shell/bare_program"
export BENCH_WEB_EXTENSIONS="$BUILD/src/shell/web-extensions"
"$ROOT/tests/e2e/run.sh" "$BUILD" --exec node "$ROOT/bench/shell/bridge.bench.mjs"
"$ROOT/tests/e2e/run.sh" "$BUILD" --exec node "$ROOT/bench/shell/startup.bench.mjs"
exec "$ROOT/tests/e2e/run.sh" "$BUILD" --exec node "$ROOT/bench/shell/memory.bench.mjs"
