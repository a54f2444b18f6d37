#!/usr/bin/env bash
# Installs what the build, the program and the tests need on Debian 12, then the web
# dependencies. Safe to run again: it only installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake pkg-config ninja-build
  libgtk-3-dev libwebkit2gtk-4.1-dev libasio-dev libcurl4-openssl-dev libsqlite3-dev
  nlohmann-json3-dev libspdlog-dev libfmt-dev libpulse-dev libx11-dev libxrandr-dev libxext-dev
  libspng-dev libsodium-dev libpoppler-cpp-dev libsecret-1-dev libbrotli-dev libcairo2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  nodejs npm
  xvfb xauth openbox xdotool x11-utils x11-xserver-utils wmctrl
  webkit2gtk-driver pulseaudio pulseaudio-utils espeak-ng sox dbus imagemagick curl
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# nodejs/npm may come from outside Debian's packages on some machines: accept any working node.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [[ ! -d web/node_modules ]] || [[ web/package-lock.json -nt web/node_modules/.package-lock.json ]]; then
  (cd web && npm ci --no-audit --no-fund)
fi
