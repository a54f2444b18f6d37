#!/usr/bin/env bash
# The service client's benchmarks: the stream reader on its own, then the chat stream through
# the real program, under the end-to-end environment.
#   bench/api/run.sh [BUILD_DIR]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-build}
[[ "$BUILD" = /* ]] || BUILD="$ROOT/$BUILD"
exec "$ROOT/tests/e2e/run.sh" "$BUILD" --exec bash -c '"$1" && node "$2"' api \
  "$BUILD/bench/api/api_bench" "$ROOT/bench/api/chat.bench.mjs"
