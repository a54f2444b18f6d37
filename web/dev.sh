#!/usr/bin/env bash
# The development loop: Vite serves the interface with hot reload and a development build of the
# program (build-dev/) loads its windows from it. Ctrl-C ends both.
set -euo pipefail
WEB=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$WEB/.." && pwd)
BUILD=${BUILD_DEV:-$ROOT/build-dev}
PORT=5173
cd "$WEB"
[[ -f dist/index.html ]] || npm run build
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSHELL_DEV_SERVER=ON ${CMAKE_FLAGS:-}
cmake --build "$BUILD" -j "${JOBS:-4}" --target tavelin
npx vite --port "$PORT" --strictPort &
VITE=$!
trap 'kill "$VITE" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  curl -fs "http://127.0.0.1:$PORT/" >/dev/null && break
  sleep 0.2
done
TAVELIN_DEV_URL="http://127.0.0.1:$PORT" "$BUILD/src/app/tavelin" "$@"
