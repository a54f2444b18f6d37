#!/usr/bin/env bash
# Capture benchmarks on the e2e display (two monitors, openbox) with the program's own windows
# showing ordinary UI on the first monitor.   bench/capture/run.sh [BUILD_DIR]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-build}
[[ "$BUILD" = /* ]] || BUILD="$ROOT/$BUILD"
exec "$ROOT/tests/e2e/run.sh" "$BUILD" --exec "$ROOT/bench/capture/inner.sh" "$BUILD"
