#!/usr/bin/env bash
# server/with-server.sh, what `make run` starts the program with: the local server comes up first,
# the program gets its address and key, a sign-in code the server "mails" shows in the terminal,
# the program's exit status is the script's, and the server is gone once the program ends. With
# TAVELIN_BACKEND_URL already set, no server is started and the program keeps that backend.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

TMP=$(mktemp -d /tmp/tavelin-with-server-test.XXXXXX)
trap 'rm -rf "$TMP"' EXIT

if ! command -v node >/dev/null || [[ ! -d "$ROOT/server/node_modules" ]]; then
  case_ "set-up"
  fail_ "node and server/node_modules are needed (scripts/setup.sh installs them)"
  finish
fi

# The stand-in program: says what it was given, asks the server for a sign-in code as the sign-in
# page would, and exits with a status of its own.
PROGRAM="$TMP/program.sh"
cat >"$PROGRAM" <<'EOF'
#!/usr/bin/env bash
echo "program: backend=$TAVELIN_BACKEND_URL functions=$TAVELIN_FUNCTIONS_URL key=$TAVELIN_BACKEND_KEY args=$*"
echo "$TAVELIN_BACKEND_URL" >"$URL_FILE"
status=$(curl -s -o /dev/null -w '%{http_code}' -X POST "$TAVELIN_BACKEND_URL/auth/v1/otp" \
  -H "apikey: $TAVELIN_BACKEND_KEY" -H 'Content-Type: application/json' \
  --data '{"email":"someone@example.com","create_user":true}')
echo "program: otp status $status"
exit 7
EOF
chmod +x "$PROGRAM"

# Output goes to a file, not a pipe: a server left running would hold a pipe open for ever.
run() {  # run VAR=VALUE...: sets OUT and RC
  env -u TAVELIN_BACKEND_URL -u TAVELIN_FUNCTIONS_URL -u TAVELIN_BACKEND_KEY \
    HOME="$TMP/home" XDG_DATA_HOME="$TMP/data" URL_FILE="$TMP/url" TAVELIN_SERVER_PORT=0 "$@" \
    timeout 60 "$ROOT/server/with-server.sh" "$PROGRAM" --one two >"$TMP/out" 2>&1
  RC=$?
  sleep 0.2  # the terminal copy of the server's output may lag the program's end
  OUT=$(cat "$TMP/out")
}

# A server still listening on PORT after its program ended: a fault, and stopped here by its pid.
stop_leftover() {  # stop_leftover PORT
  local pid
  pid=$(ss -ltnpH "sport = :$1" 2>/dev/null | sed -n 's/.*pid=\([0-9]*\).*/\1/p' | head -n 1)
  [[ -z "$pid" ]] || kill "$pid"
}

case_ "a local server beside the program"
run
expect_eq "$RC" 7 "exit status of the program"
url=$(cat "$TMP/url" 2>/dev/null)
[[ "$url" =~ ^http://127\.0\.0\.1:[0-9]+$ ]] || fail_ "the program got no loopback server address: '$url'"
expect_contains "$OUT" "functions=$url/functions/v1 " "functions base on the same server"
expect_contains "$OUT" "key=tavelin-local-publishable-key " "the local server's publishable key"
expect_contains "$OUT" "args=--one two" "the program's own arguments"
expect_contains "$OUT" "program: otp status 200" "the server answered the program"
expect_contains "$OUT" "[auth] sign-in code for someone@example.com: " "the code shows in the terminal"
[[ "$OUT" =~ sign-in\ code\ for\ someone@example\.com:\ [0-9]{8} ]] || fail_ "no 8-digit code in: $OUT"
[[ -d "$TMP/data/com.tavelin.desktop-server" ]] || fail_ "the server kept no data in the user's data folder"
if [[ -n "$url" ]] && curl -s -o /dev/null --max-time 2 "$url/"; then
  fail_ "the server still answers at $url after the program ended"
  stop_leftover "${url##*:}"
fi

case_ "a port another program holds"
rm -f "$TMP/url"
node -e 'const s = require("net").createServer(); s.listen(0, "127.0.0.1", () => console.log(s.address().port));
  setTimeout(() => process.exit(0), 60000);' >"$TMP/holder.port" &
HOLDER=$!
for _ in $(seq 100); do [[ -s "$TMP/holder.port" ]] && break; sleep 0.05; done
taken=$(cat "$TMP/holder.port")
run TAVELIN_SERVER_PORT="$taken"
kill "$HOLDER" 2>/dev/null
expect_eq "$RC" 1 "exit status"
expect_contains "$OUT" "the local server cannot listen on port $taken: another program holds it" "says why"
expect_contains "$OUT" "TAVELIN_SERVER_PORT=$((taken + 1)) make run" "says how to choose another port"
[[ -e "$TMP/url" ]] && fail_ "the program started without its server"

case_ "a backend named by the caller"
rm -f "$TMP/url"
run TAVELIN_BACKEND_URL=http://127.0.0.1:9 TAVELIN_FUNCTIONS_URL=http://127.0.0.1:9/fn TAVELIN_BACKEND_KEY=real-key
expect_eq "$RC" 7 "exit status of the program"
expect_contains "$OUT" "backend=http://127.0.0.1:9 functions=http://127.0.0.1:9/fn key=real-key " "the caller's backend unchanged"
expect_not_contains "$OUT" "listening on" "no local server"
expect_contains "$OUT" "program: otp status 000" "nothing answers at the named backend"

finish
