#!/usr/bin/env bash
# Builds the interface into web/dist (typecheck, then Vite) only when something it is made of
# changed since the last build that succeeded, so that `make run` on an unchanged tree starts in
# seconds and `make test` builds it once.
#   scripts/web-build.sh [WEB_DIR]
# What it is made of: everything in the web folder but its packages and its output (folders
# inside count too, so a file removed or renamed there is a change), the installed packages'
# lock, the shared configuration under config/ (routes, links) and VERSION.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
WEB=$(cd "${1:-$ROOT/web}" && pwd)
STAMP="$WEB/.dist-stamp"

changed() {
  [[ -f "$STAMP" && -f "$WEB/dist/index.html" ]] || return 0
  local newer
  # Below the folder: its own time changes with the stamp's.
  newer=$(find "$WEB" -mindepth 1 \( -path "$WEB/node_modules" -o -path "$WEB/dist" -o -path "$STAMP" -o -path "$STAMP.new" \) -prune \
    -o -newer "$STAMP" -print -quit)
  [[ -z "$newer" ]] || return 0
  local more=("$ROOT/config" "$ROOT/VERSION")
  [[ -e "$WEB/node_modules/.package-lock.json" ]] && more+=("$WEB/node_modules/.package-lock.json")
  newer=$(find "${more[@]}" -newer "$STAMP" -print -quit)
  [[ -n "$newer" ]]
}

if ! changed; then
  echo "web: the interface is up to date (web/dist)"
  exit 0
fi
# The stamp takes the time the build started: a change made while it runs is built next time.
rm -f "$STAMP"
touch "$STAMP.new"
trap 'rm -f "$STAMP.new"' EXIT
(cd "$WEB" && npm run build)
mv "$STAMP.new" "$STAMP"
