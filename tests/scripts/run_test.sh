#!/usr/bin/env bash
# scripts/run.sh, what `make run` starts the program with: the program gets the local server and
# the launcher's own address (its start-at-login entry starts it through the launcher, given the
# program's file), and a second start of the same checkout's program says that one is running,
# before `make run` builds anything.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

TMP=$(mktemp -d /tmp/tavelin-run-test.XXXXXX)
FIRST=""
cleanup() {
  [[ -n "$FIRST" ]] && kill "$FIRST" 2>/dev/null
  rm -rf "$TMP"
}
trap cleanup EXIT

if ! command -v node >/dev/null || [[ ! -d "$ROOT/server/node_modules" ]]; then
  case_ "set-up"
  fail_ "node and server/node_modules are needed (scripts/setup.sh installs them)"
  finish
fi

# A display that check-display.sh accepts, without an X server.
mkdir -p "$TMP/bin"
printf '#!/bin/sh\nexit 0\n' >"$TMP/bin/xdpyinfo"
chmod +x "$TMP/bin/xdpyinfo"

# The stand-in program: says what it was given (and whether it holds the launcher's lock), then
# waits for $TMP/stop when $WAIT is set.
BUILD="$TMP/build"
mkdir -p "$BUILD/src/app"
cat >"$BUILD/src/app/tavelin" <<'EOF'
#!/usr/bin/env bash
fd9=no
[[ -e /proc/$$/fd/9 ]] && fd9=yes
echo "program: launcher=$TAVELIN_LAUNCHER backend=$TAVELIN_BACKEND_URL fd9=$fd9 args=$*"
touch "$STARTED"
if [[ -n "${WAIT:-}" ]]; then
  for _ in $(seq 600); do [[ -e "$STOP" ]] && break; sleep 0.05; done
fi
exit 0
EOF
chmod +x "$BUILD/src/app/tavelin"

launch() {  # launch ARGS...: the launcher as `make run` or a login would start it
  env -u TAVELIN_BACKEND_URL -u TAVELIN_FUNCTIONS_URL -u TAVELIN_BACKEND_KEY -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE \
    PATH="$TMP/bin:$PATH" DISPLAY=:0 HOME="$TMP/home" XDG_DATA_HOME="$TMP/data" TAVELIN_SERVER_PORT=0 \
    STARTED="$TMP/started" STOP="$TMP/stop" "$@"
}

case_ "started from the program's file, as the login entry does"
OUT=$(launch timeout 60 "$ROOT/scripts/run.sh" "$BUILD/src/app/tavelin" --one 2>&1)
expect_eq "$?" 0 "exit status ($OUT)"
expect_contains "$OUT" "launcher=$ROOT/scripts/run.sh " "the program learns how it was started"
[[ "$OUT" =~ backend=http://127\.0\.0\.1:[0-9]+\  ]] || fail_ "the program got no local server: $OUT"
expect_contains "$OUT" "fd9=no" "the lock is not handed to the program"
expect_contains "$OUT" "args=--one" "the program's own arguments"

case_ "a second start while the first runs"
rm -f "$TMP/started" "$TMP/stop"
launch WAIT=1 TAVELIN_BACKEND_URL=http://127.0.0.1:9 timeout 60 "$ROOT/scripts/run.sh" "$BUILD" >"$TMP/first.out" 2>&1 &
FIRST=$!
for _ in $(seq 200); do [[ -e "$TMP/started" ]] && break; sleep 0.05; done
[[ -e "$TMP/started" ]] || fail_ "the first program did not start: $(cat "$TMP/first.out")"
for form in "$BUILD" "$BUILD/src/app/tavelin"; do
  OUT=$(launch TAVELIN_BACKEND_URL=http://127.0.0.1:9 timeout 30 "$ROOT/scripts/run.sh" "$form" 2>&1)
  expect_eq "$?" 1 "exit status of the second start ($form)"
  expect_contains "$OUT" "Tavelin is already running from this checkout (started by process " "says so ($form)"
  expect_not_contains "$OUT" "program:" "no second program ($form)"
done
OUT=$(launch timeout 30 "$ROOT/scripts/run.sh" --check "$BUILD" 2>&1)
expect_eq "$?" 1 "the check's exit status"
# make run says it before the set-up and the build start.
OUT=$(launch timeout 60 make --no-print-directory -C "$ROOT" run BUILD="$BUILD" 2>&1)
expect_eq "$?" 2 "make's exit status"
expect_contains "$OUT" "Tavelin is already running from this checkout" "make run says so"
expect_not_contains "$OUT" "setup.sh" "the set-up did not start"
expect_not_contains "$OUT" "cmake" "the build did not start"

touch "$TMP/stop"
wait "$FIRST"
expect_eq "$?" 0 "the first run's exit status"
FIRST=""
OUT=$(launch timeout 30 "$ROOT/scripts/run.sh" --check "$BUILD" 2>&1)
expect_eq "$?" 0 "once it has ended, the check passes ($OUT)"
OUT=$(launch TAVELIN_BACKEND_URL=http://127.0.0.1:9 timeout 30 "$ROOT/scripts/run.sh" "$BUILD" 2>&1)
expect_eq "$?" 0 "and it starts again ($OUT)"
expect_contains "$OUT" "backend=http://127.0.0.1:9 " "with the named backend"

finish
