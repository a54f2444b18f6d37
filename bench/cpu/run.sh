#!/usr/bin/env bash
# CPU share of the program's processes at rest and listening, beside a bare WebKitGTK window,
# under the end-to-end environment.
#   bench/cpu/run.sh [BUILD_DIR]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-build}
[[ "$BUILD" = /* ]] || BUILD="$ROOT/$BUILD"
[[ -x "$BUILD/bench/cpu/bare_window" ]] || { echo "bench: $BUILD/bench/cpu/bare_window is not built" >&2; exit 1; }
export BARE_WINDOW="$BUILD/bench/cpu/bare_window"
exec "$ROOT/tests/e2e/run.sh" "$BUILD" --exec node "$ROOT/bench/cpu/cpu.bench.mjs"
