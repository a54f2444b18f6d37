#!/usr/bin/env bash
# Installs what the build, the program and the tests need on Debian 12, then the web
# dependencies. Safe to run again: it only installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib/node_version.sh
source scripts/lib/node_version.sh

PACKAGES=(
  build-essential cmake pkg-config ninja-build
  libgtk-3-dev libwebkit2gtk-4.1-dev libasio-dev libcurl4-openssl-dev libidn2-dev libsqlite3-dev
  nlohmann-json3-dev libspdlog-dev libpulse-dev libx11-dev libxrandr-dev libxext-dev libxi-dev
  libspng-dev libsodium-dev libpoppler-cpp-dev libsecret-1-dev libbrotli-dev libcairo2-dev
  libgtest-dev libbenchmark-dev clang-format shellcheck
  xvfb xauth openbox xdotool x11-utils x11-xserver-utils wmctrl
  webkit2gtk-driver pulseaudio pulseaudio-utils espeak-ng dbus curl gnome-keyring xdg-utils xclip xcompmgr
)

die() { echo "setup: $*" >&2; exit 1; }

# Node comes first: the web build cannot work with an unsupported one, and Debian 12's own
# nodejs (18) is too old, so say so before installing anything else.
NODE_RANGE=$(node_range_of web/package.json) || die "web/package.json has no engines.node"
node_problem() {  # node_problem VERSION LEAD: explains why VERSION will not do, or nothing
  node_version_ok "$1" "$NODE_RANGE" && return 0
  echo "$2, but the user interface needs Node.js $(node_range_minimum "$NODE_RANGE") or later, one of" \
    "$NODE_RANGE (web/package.json \"engines\"). Install a supported Node.js with its npm (Debian 12's own" \
    "nodejs package is 18), then run this again."
  return 1
}
have_node=0
if command -v node >/dev/null; then
  have_node=1
  current=$(node --version 2>/dev/null) || die "\`node --version\` failed; is $(command -v node) a working Node.js?"
  current=${current#v}
  why=$(node_problem "$current" "Node.js $current is installed") || die "$why"
  command -v npm >/dev/null || die "Node.js $current is installed but npm is not; install the npm that belongs to it."
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# A Node.js that is already there (from Debian or elsewhere) is used as it is.
((have_node)) || missing+=(nodejs npm)

if ((${#missing[@]})); then
  if [[ $(id -u) -eq 0 ]]; then
    AS_ROOT=()
  elif command -v sudo >/dev/null; then
    AS_ROOT=(sudo)
  else
    die "missing packages (${missing[*]}) and neither root nor sudo to install them"
  fi
  # env inside sudo: sudo resets the environment, and apt must not stop for questions.
  APT=("${AS_ROOT[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
  "${APT[@]}" update -qq
  if ((!have_node)); then
    candidate=$(debian_upstream_version "$(apt-cache policy nodejs 2>/dev/null | sed -n 's/^ *Candidate: *//p')")
    [[ -n "$candidate" && "$candidate" != "(none)" ]] ||
      die "Node.js is not installed and no nodejs package is available. Install Node.js $(node_range_minimum "$NODE_RANGE") or later (supported: $NODE_RANGE), then run this again."
    why=$(node_problem "$candidate" "Node.js is not installed, and the nodejs package available is $candidate") ||
      die "$why"
  fi
  echo "setup: installing ${missing[*]}"
  "${APT[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi

if ((!have_node)); then
  current=$(node --version) || die "nodejs was installed but \`node\` does not run"
  why=$(node_problem "${current#v}" "Node.js ${current#v} was installed") || die "$why"
fi

if [[ ! -d web/node_modules ]] || [[ web/package-lock.json -nt web/node_modules/.package-lock.json ]]; then
  (cd web && npm ci --no-audit --no-fund)
fi
if [[ -f server/package.json ]] &&
  { [[ ! -d server/node_modules ]] || [[ server/package-lock.json -nt server/node_modules/.package-lock.json ]]; }; then
  (cd server && npm ci --no-audit --no-fund)
fi
