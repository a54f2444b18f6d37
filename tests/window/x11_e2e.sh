#!/usr/bin/env bash
# Runs an X11 end-to-end test binary under its own Xvfb (two monitors made with xrandr) and
# openbox; everything started here is stopped by pid on exit.
set -euo pipefail
bin="$1"
shift
tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
# Inside tests/e2e/run.sh the display (two monitors, openbox) is there already.
if [[ -n "${TAVELIN_E2E_ROOT:-}" && -n "${DISPLAY:-}" ]] && xrandr --listmonitors 2>/dev/null | grep -q RIGHT; then
  exec "$bin" "$@"
fi
export DBUS_SESSION_BUS_ADDRESS=disabled: NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY XDG_SESSION_TYPE
Xvfb -displayfd 3 -screen 0 3840x1080x24 -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [[ -s "$tmp/display" ]] && break; sleep 0.05; done
DISPLAY=":$(tr -d '\n' <"$tmp/display")"
export DISPLAY
openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.05; done
xrandr --setmonitor LEFT 1920/508x1080/286+0+0 screen >/dev/null
xrandr --setmonitor RIGHT 1920/508x1080/286+1920+0 none >/dev/null
"$bin" "$@"
