#!/usr/bin/env bash
# The overlay bar's window mechanics in the real program, under the end-to-end environment.
#   bench/overlay/run.sh [BUILD_DIR]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-build}
[[ "$BUILD" = /* ]] || BUILD="$ROOT/$BUILD"
[[ -x "$BUILD/bench/overlay/x_watch" ]] || { echo "bench: $BUILD/bench/overlay/x_watch is not built" >&2; exit 1; }
export OVERLAY_X_WATCH="$BUILD/bench/overlay/x_watch"
exec "$ROOT/tests/e2e/run.sh" "$BUILD" --exec node "$ROOT/bench/overlay/overlay.bench.mjs"
