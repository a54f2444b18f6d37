#!/usr/bin/env bash
# `make run` after the build: starts the program on the user's display.
#   scripts/run.sh [BUILD_DIR] [PROGRAM_ARGS...]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-build}
shift || true
[[ "$BUILD" = /* ]] || BUILD="$ROOT/$BUILD"
BIN="$BUILD/src/app/tavelin"

"$ROOT/scripts/check-display.sh"
[[ -x "$BIN" ]] || { echo "run: no program at $BIN (make run builds it)" >&2; exit 1; }

# Whatever the program needs running beside it is started here, before the program: the local
# backend server (skipped when TAVELIN_BACKEND_URL names a real one).
exec "$ROOT/server/with-server.sh" "$BIN" "$@"
