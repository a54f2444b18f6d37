#!/usr/bin/env bash
# Runs a program with the local backend server beside it (what `make run` does):
#   server/with-server.sh PROGRAM [ARGS...]
# The server's output stays in this terminal, so the sign-in codes it "mails" show here. The
# program gets TAVELIN_BACKEND_URL, TAVELIN_FUNCTIONS_URL and TAVELIN_BACKEND_KEY pointing at it;
# the server stops when the program ends. With TAVELIN_BACKEND_URL already set, the program uses
# that backend and no local server is started.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)

if [[ -n "${TAVELIN_BACKEND_URL:-}" ]]; then
  exec "$@"
fi
command -v node >/dev/null || { echo "with-server: node is missing (run scripts/setup.sh)" >&2; exit 1; }
[[ -d "$HERE/node_modules" ]] || { echo "with-server: server/node_modules is missing (run scripts/setup.sh)" >&2; exit 1; }

export TAVELIN_BACKEND_KEY="${TAVELIN_BACKEND_KEY:-tavelin-local-publishable-key}"
LOG=$(mktemp "${TMPDIR:-/tmp}/tavelin-server.XXXXXX")
SERVER=""
stop_server() {
  if [[ -n "$SERVER" ]] && kill -0 "$SERVER" 2>/dev/null; then
    kill "$SERVER" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$SERVER" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$SERVER" 2>/dev/null || true
  fi
  rm -f "$LOG"
}
trap stop_server EXIT
trap 'exit 130' INT TERM

# The server writes to the terminal and to a file this script reads its address from.
node "$HERE/src/main.js" > >(tee -a "$LOG") 2>&1 &
SERVER=$!

URL=""
for _ in $(seq 200); do
  URL=$(sed -n 's/.*listening on \(http:[^ ]*\).*/\1/p' "$LOG" | head -n 1)
  [[ -n "$URL" ]] && break
  if ! kill -0 "$SERVER" 2>/dev/null; then
    # Its last words may still be on their way through tee.
    for _ in 1 2 3 4 5; do grep -q EADDRINUSE "$LOG" && break; sleep 0.1; done
    if grep -q EADDRINUSE "$LOG"; then
      port=${TAVELIN_SERVER_PORT:-54321}
      echo "with-server: the local server cannot listen on port $port: another program holds it. Choose another" \
        "port with TAVELIN_SERVER_PORT, for example: TAVELIN_SERVER_PORT=$((port + 1)) make run" >&2
    fi
    echo "with-server: the local server did not start (see above)" >&2
    exit 1
  fi
  sleep 0.05
done
[[ -n "$URL" ]] || { echo "with-server: the local server did not start in 10 s" >&2; exit 1; }

export TAVELIN_BACKEND_URL="$URL"
export TAVELIN_FUNCTIONS_URL="${TAVELIN_FUNCTIONS_URL:-$URL/functions/v1}"
rc=0
"$@" || rc=$?
exit $rc
