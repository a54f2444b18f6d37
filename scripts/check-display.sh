#!/usr/bin/env bash
# Checks that the program can open its X11 display, before anything is built or started; says
# what is missing when it cannot. Exit 0: usable (perhaps with a warning), 1: not.
set -uo pipefail

fail() {
  echo "run: $1" >&2
  echo "run: Tavelin needs an X11 display: start it from an X11 session (or an XWayland one)." >&2
  exit 1
}

wayland=0
[[ -n "${WAYLAND_DISPLAY:-}" || "${XDG_SESSION_TYPE:-}" == wayland ]] && wayland=1

if [[ -z "${DISPLAY:-}" ]]; then
  ((wayland)) && fail "this is a Wayland session without an X11 display (WAYLAND_DISPLAY is set, DISPLAY is not)."
  fail "no display: DISPLAY is not set."
fi

# xdpyinfo (x11-utils) really connects, authority included; before the set-up has installed
# it, a local display's socket or a remote display's port has to do.
if command -v xdpyinfo >/dev/null; then
  if ! err=$(timeout 10 xdpyinfo 2>&1 >/dev/null); then
    fail "cannot open the X11 display \"$DISPLAY\" (${err:-xdpyinfo failed})."
  fi
elif [[ "$DISPLAY" =~ ^(unix)?:([0-9]+)(\.[0-9]+)?$ ]]; then
  [[ -S "/tmp/.X11-unix/X${BASH_REMATCH[2]}" ]] ||
    fail "cannot open the X11 display \"$DISPLAY\" (no X server listens on /tmp/.X11-unix/X${BASH_REMATCH[2]})."
elif [[ "$DISPLAY" =~ ^([^:/]+):([0-9]+)(\.[0-9]+)?$ ]]; then
  host=${BASH_REMATCH[1]} port=$((6000 + BASH_REMATCH[2]))
  timeout 5 bash -c "exec 3<>/dev/tcp/$host/$port" 2>/dev/null ||
    fail "cannot open the X11 display \"$DISPLAY\" (nothing answers on $host port $port)."
fi

if ((wayland)); then
  echo "run: warning: this is a Wayland session; Tavelin runs on its X11 display \"$DISPLAY\" (XWayland)," >&2
  echo "run: but global shortcuts and screen grabs need an X11 session and will fail." >&2
fi
exit 0
