# shellcheck shell=bash
# Version checks for Node.js, in plain bash: they run before Node (or anything else) is installed.
# Ranges are the npm "engines" forms we use: alternatives joined by "||", each a list of
# comparators (^A.B.C, >=A.B.C, >A.B.C, <A.B.C, <=A.B.C, =A.B.C, A.B.C, A.x, A).

# node_range_of PACKAGE_JSON: prints engines.node (npm writes one key per line).
node_range_of() {
  local range
  range=$(sed -n '/"engines"/,/}/s/^[[:space:]]*"node":[[:space:]]*"\([^"]*\)".*/\1/p' "$1" | head -n 1)
  [[ -n "$range" ]] && printf '%s\n' "$range"
}

# debian_upstream_version "1:20.20.2-1nodesource1+repack1" -> 20.20.2 (drops epoch and revision).
debian_upstream_version() {
  local v=${1#*:}
  v=${v%%[-+~]*}
  printf '%s\n' "$v"
}

# _node_cmp A B: prints -1, 0 or 1 comparing two A.B.C versions (missing parts count as 0).
_node_cmp() {
  local -a a b
  IFS=. read -r -a a <<<"$1"
  IFS=. read -r -a b <<<"$2"
  local i x y
  for i in 0 1 2; do
    x=${a[i]:-0} y=${b[i]:-0}
    if ((10#$x < 10#$y)); then echo -1; return; fi
    if ((10#$x > 10#$y)); then echo 1; return; fi
  done
  echo 0
}

_node_is_version() { [[ "$1" =~ ^[0-9]+(\.[0-9]+){0,2}$ ]]; }

# _node_comparator_ok VERSION COMPARATOR
_node_comparator_ok() {
  local v=$1 c=$2 op num major
  [[ "$c" =~ ^(\^|>=|<=|>|<|=)?v?(.*)$ ]] || return 1
  op=${BASH_REMATCH[1]} num=${BASH_REMATCH[2]}
  if [[ "$num" =~ ^([0-9]+)(\.[xX*])?$ && -z "$op" ]]; then  # "20" or "20.x": that major
    major=${BASH_REMATCH[1]}
    [[ $(_node_cmp "$v" "$major") -ge 0 && $(_node_cmp "$v" "$((major + 1))") -lt 0 ]]
    return
  fi
  _node_is_version "$num" || return 1
  local r
  r=$(_node_cmp "$v" "$num")
  case "$op" in
    '^')
      major=${num%%.*}
      [[ $r -ge 0 && $(_node_cmp "$v" "$((major + 1))") -lt 0 ]] ;;
    '>=') [[ $r -ge 0 ]] ;;
    '>') [[ $r -gt 0 ]] ;;
    '<=') [[ $r -le 0 ]] ;;
    '<') [[ $r -lt 0 ]] ;;
    *) [[ $r -eq 0 ]] ;;
  esac
}

# node_version_ok VERSION RANGE: true when VERSION (with or without a leading "v") is in RANGE.
node_version_ok() {
  local v=${1#v} alt c ok
  _node_is_version "$v" || return 1
  local rest="$2"
  while :; do
    alt=${rest%%||*}
    ok=1
    local -a comps
    read -r -a comps <<<"$alt"
    ((${#comps[@]})) || ok=0
    for c in "${comps[@]}"; do
      _node_comparator_ok "$v" "$c" || { ok=0; break; }
    done
    ((ok)) && return 0
    [[ "$rest" == *"||"* ]] || return 1
    rest=${rest#*||}
  done
}

# node_range_minimum RANGE: the lowest version RANGE names as a lower bound ("20.19.0").
node_range_minimum() {
  local min="" c num
  local -a comps
  read -r -a comps <<<"${1//||/ }"
  for c in "${comps[@]}"; do
    [[ "$c" =~ ^(\^|>=|=)?v?([0-9]+(\.[0-9]+){0,2})(\.[xX*])?$ ]] || continue
    num=${BASH_REMATCH[2]}
    if [[ -z "$min" || $(_node_cmp "$num" "$min") -lt 0 ]]; then min=$num; fi
  done
  printf '%s\n' "${min:-$1}"
}
