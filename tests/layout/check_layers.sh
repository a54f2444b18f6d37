#!/usr/bin/env bash
# The native folders stand in layers and point one way. Each folder of src/ may include the
# headers of, and link the targets of, only the folders the table below gives it:
#
#   base <- shell <- command <- subsystems <- startup <- app
#
# with the subsystems' own edges among themselves (files read the database, shortcuts and
# capture work on the overlay windows, the service client, the updater and the plugins go
# out through the HTTP client). Include folders already keep a target from reaching headers
# it does not link; this catches a CMake link or an include that runs against the table,
# a folder the table does not know, and relative includes into another folder.
#   check_layers.sh SOURCE_ROOT
set -euo pipefail
root=${1:?source root}
cd "$root/src"
status=0
fail() {
  echo "layer rule broken: $1"
  printf '  %s\n' "${@:2}"
  status=1
}

declare -A allowed=(
  [base]=''
  [shell]='base'
  [net]='base shell'
  [command]='base shell'
  [plugins]='base shell net'
  [updater]='base shell net'
  [api]='base shell command net'
  [speaker]='base shell command'
  [window]='base shell command'
  [shortcuts]='base shell command window'
  [capture]='base shell command window'
  [database]='base shell command'
  [files]='base shell command database'
  [startup]='base shell command net plugins updater api speaker window shortcuts capture database files'
  [app]='base shell startup'
)

folders=()
for d in */; do folders+=("${d%/}"); done
for f in "${folders[@]}"; do
  [[ -v "allowed[$f]" ]] || fail "src/$f is not in the layer table of tests/layout/check_layers.sh" "give it its place and edges"
done

may_use() {  # may_use FROM TO: FROM may reach TO
  [[ "$1" == "$2" ]] && return 0
  [[ " ${allowed[$1]:-} " == *" $2 "* ]]
}

# Which folder defines each target.
declare -A owner=()
while IFS=: read -r file line; do
  name=$(sed -E 's/^[[:space:]]*add_(library|executable)\(([A-Za-z0-9_]+).*/\2/' <<<"$line")
  owner[$name]=${file%%/*}
done < <(grep -rHoE --include=CMakeLists.txt '^[[:space:]]*add_(library|executable)\([A-Za-z0-9_]+' . | sed 's|^\./||')

# Links: every target a folder's CMake files link, of a folder the table does not allow.
for f in "${folders[@]}"; do
  [[ -v "allowed[$f]" ]] || continue
  bad=()
  while read -r token; do
    [[ -n "$token" && -v "owner[$token]" ]] || continue
    to=${owner[$token]}
    may_use "$f" "$to" || bad+=("$token (src/$to)")
  done < <(find "$f" -name CMakeLists.txt -print0 | xargs -0 cat |
           awk '/target_link_libraries\(/,/\)/' | tr -s ' ()\t' '\n' | sort -u)
  ((${#bad[@]} == 0)) || fail "src/$f links what its layer may not use" "${bad[@]}"
done

# Includes: the folder a header belongs to is its include root (tavelin/<name>/ for the core's).
header_folder() {  # header_folder INCLUDE_PATH -> folder, or nothing for a system header
  local path=$1 top=${1%%/*}
  if [[ "$top" == tavelin ]]; then
    path=${path#tavelin/}
    top=${path%%/*}
  fi
  [[ -v "allowed[$top]" && -d "$top" ]] && echo "$top"
  return 0
}
for f in "${folders[@]}"; do
  [[ -v "allowed[$f]" ]] || continue
  bad=()
  while IFS=: read -r file inc; do
    to=$(header_folder "$inc")
    [[ -n "$to" ]] || continue
    may_use "$f" "$to" || bad+=("$file: <$inc>")
  done < <(grep -rHoE --include='*.h' --include='*.cpp' --include='*.inc' '^#include <[^>]+>' "$f" |
           sed -E 's/#include <([^>]+)>/\1/')
  ((${#bad[@]} == 0)) || fail "src/$f includes headers its layer may not use" "${bad[@]}"
done

# No reaching into another folder by a relative path.
hits=$(grep -rn '#include "\.\./' . || true)
[[ -z "$hits" ]] || fail "no relative includes out of a folder" "$hits"

exit $status
