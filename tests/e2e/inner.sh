#!/usr/bin/env bash
# Runs inside xvfb-run + dbus-run-session (see run.sh): two monitors, a window manager, a sound
# server with a virtual speaker and microphone, then the tests.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
LOGS="$TAVELIN_E2E_ROOT/logs"
PIDS=()

stop_all() {
  local pid
  for pid in "${PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${PIDS[@]}"; do
    # Give each a moment, then make sure.
    for _ in $(seq 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
# Each test runner gets its own process group; whatever it leaves behind (an app whose driver
# died, say) is still in that group and is ended with it.
GROUP=""
run_group() {
  local pid rc
  setsid "$@" &
  pid=$!
  GROUP=$pid
  wait "$pid"
  rc=$?
  if pgrep -g "$pid" >/dev/null 2>&1; then
    echo "e2e: stopping processes left by $1: $(pgrep -g "$pid" -l | tr "\n" " ")" >&2
    kill -- "-$pid" 2>/dev/null || true
    sleep 0.5
    kill -9 -- "-$pid" 2>/dev/null || true
  fi
  GROUP=""
  return $rc
}
trap 'stop_all' EXIT
trap '[[ -n "$GROUP" ]] && kill -- "-$GROUP" 2>/dev/null; exit 130' INT TERM

wait_for() {  # wait_for SECONDS CMD... : polls CMD every 50 ms
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}

# Two 1920x1080 monitors side by side on the one 3840x1080 screen.
xrandr --setmonitor LEFT 1920/508x1080/286+0+0 screen >/dev/null &&
  xrandr --setmonitor RIGHT 1920/508x1080/286+1920+0 none >/dev/null || {
  echo "e2e: xrandr --setmonitor failed" >&2; exit 1; }

openbox --sm-disable >"$LOGS/openbox.log" 2>&1 &
PIDS+=($!)
wait_for 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || {
  echo "e2e: openbox did not start" >&2; exit 1; }

# Off the session bus: it would take the bus name org.PulseAudio1, and a test that starts a
# daemon of its own (to kill it under a capture, say) could then not start one.
DBUS_SESSION_BUS_ADDRESS=disabled: \
  pulseaudio -n -F "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/pa.conf" --exit-idle-time=-1 --daemonize=no \
  --log-target="file:$LOGS/pulseaudio.log" &
PIDS+=($!)
wait_for 10 pactl info || { echo "e2e: pulseaudio did not start" >&2; exit 1; }
export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"

# A pre-unlocked keyring, so Secret Service calls never wait on a password prompt.
if command -v gnome-keyring-daemon >/dev/null; then
  if out=$(printf 'tavelin-e2e' | gnome-keyring-daemon --unlock --components=secrets 2>>"$LOGS/keyring.log"); then
    eval "$(printf '%s\n' "$out" | sed -n 's/^\(GNOME_KEYRING_[A-Z_]*=.*\)$/export \1/p')"
    [[ -n "${GNOME_KEYRING_PID:-}" ]] && PIDS+=("$GNOME_KEYRING_PID")
  fi
fi

rc=0
cd "$ROOT" || exit 1
if [[ "${1:-}" == --exec ]]; then
  # Any command in this environment (benchmarks, a manual session).
  shift
  run_group "$@"
  exit $?
fi
if (($# > 0)); then tests=("$@"); else tests=(tests/e2e/*.test.mjs); fi
# Every test and hook has a time-out of its own (lib/test.mjs: a test file that takes test() from
# node:test directly would go without, so it is refused). The runner's --test-timeout bounds a
# whole file, and --test-force-exit ends a file's process once its tests have, even if
# something it started still holds it. The report goes to the terminal and to the logs.
if unbounded=$(grep -l "from 'node:test'" "${tests[@]}"); then
  echo "e2e: take test, describe and the hooks from lib/test.mjs, not node:test: $unbounded" >&2
  exit 1
fi
run_group node --test --test-concurrency=1 --test-timeout="${TAVELIN_E2E_FILE_TIMEOUT:-900000}" --test-force-exit \
  --test-reporter=spec --test-reporter-destination=stdout \
  --test-reporter=spec --test-reporter-destination="$LOGS/node-test.log" "${tests[@]}" || rc=1

BUILD="${TAVELIN_E2E_BUILD:-}"
if (($# == 0)) && [[ -n "$BUILD" && -f "$BUILD/CTestTestfile.cmake" ]]; then
  # --no-tests=ignore: an area without display tests yet is not a failure.
  run_group ctest --test-dir "$BUILD" -L e2e --output-on-failure --timeout 300 --no-tests=ignore \
    --output-log "$LOGS/ctest-e2e.log" || rc=1
fi
exit $rc
