#!/usr/bin/env bash
# End-to-end tests under a private virtual display, session bus and sound server.
#   tests/e2e/run.sh [BUILD_DIR]
# BUILD_DIR (default: build) holds src/app/tavelin; its `ctest -L e2e` executables run in the
# same environment. TAVELIN_BIN overrides the binary. Everything started here is stopped here:
# xvfb-run owns Xvfb, dbus-run-session owns the bus and what it activated, inner.sh kills the
# window manager and the sound server by pid.
# Extra arguments after BUILD_DIR are test files to run instead of tests/e2e/*.test.mjs, or
# `--exec CMD ARGS...` to run any command in the same environment (the benchmarks do).
# TAVELIN_E2E_KEEP=1 keeps the temp folder (profiles, logs); a failed run always keeps it.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-build}
shift || true
[[ "$BUILD" = /* ]] || BUILD="$ROOT/$BUILD"

export TAVELIN_E2E_BUILD="$BUILD"
export TAVELIN_BIN="${TAVELIN_BIN:-$BUILD/src/app/tavelin}"
if [[ ! -x "$TAVELIN_BIN" ]]; then
  echo "e2e: no tavelin binary at $TAVELIN_BIN (build first)" >&2
  exit 1
fi
for tool in xvfb-run dbus-run-session WebKitWebDriver openbox xrandr pulseaudio pactl node; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool is missing (run scripts/setup.sh)" >&2; exit 1; }
done

# A throw-away user: nothing of the real HOME is read or written, nothing is left in the temp
# folder. Set before the bus starts, because services the bus activates inherit its
# environment, not ours.
E2E_ROOT=$(mktemp -d /tmp/tavelin-e2e.XXXXXX)
cleanup() {
  if [[ -n "${TAVELIN_E2E_KEEP:-}" ]]; then echo "e2e: kept $E2E_ROOT"; else rm -rf "$E2E_ROOT"; fi
}
trap cleanup EXIT
mkdir -p "$E2E_ROOT"/{home,config,data,cache,runtime,logs,tmp}
chmod 700 "$E2E_ROOT/runtime"
export TAVELIN_E2E_ROOT="$E2E_ROOT"
# Scratch files of the tests and of what they start go with the rest when the run ends.
export TMPDIR="$E2E_ROOT/tmp"
export HOME="$E2E_ROOT/home"
export XDG_CONFIG_HOME="$E2E_ROOT/config" XDG_DATA_HOME="$E2E_ROOT/data" XDG_CACHE_HOME="$E2E_ROOT/cache"
export XDG_RUNTIME_DIR="$E2E_ROOT/runtime"
unset DBUS_SESSION_BUS_ADDRESS PULSE_SERVER WAYLAND_DISPLAY

rc=0
env -u DISPLAY xvfb-run -a -e "$E2E_ROOT/logs/xvfb.log" \
  -s "-screen 0 3840x1080x24 -noreset -nolisten tcp" \
  dbus-run-session -- "$ROOT/tests/e2e/inner.sh" "$@" || rc=$?
if ((rc != 0)); then
  echo "e2e: FAILED (exit $rc); logs: $E2E_ROOT/logs" >&2
  # Keep the logs of a failed run for a look.
  TAVELIN_E2E_KEEP=1
fi
exit $rc
