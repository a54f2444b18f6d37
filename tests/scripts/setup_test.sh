#!/usr/bin/env bash
# scripts/setup.sh on a copy of the repository, with fakes for node, npm, the package tools,
# sudo and id: the Node.js check comes before anything is installed and names the version
# needed; under sudo, apt still runs without questions.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

TMP=$(mktemp -d /tmp/tavelin-setup-test.XXXXXX)
trap 'rm -rf "$TMP"' EXIT
SYSTEM="$TMP/system"
path_without "$SYSTEM" node nodejs npm npx apt-get apt-cache dpkg-query sudo id

FAKES="$TMP/fakes"
mkdir -p "$FAKES"
# Every fake logs how it was called to $LOG; its behaviour comes from FAKE_* variables.
cat >"$FAKES/dpkg-query" <<'SH'
#!/bin/bash
[[ "${FAKE_ALL_INSTALLED:-0}" == 1 ]] && printf 'install ok installed'
exit 0
SH
cat >"$FAKES/apt-get" <<'SH'
#!/bin/bash
echo "apt-get $* [DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-}]" >>"$LOG"
# Installing nodejs brings the node the package offers.
if [[ "$*" == *install*nodejs* ]]; then
  printf '#!/bin/bash\necho v%s\n' "${FAKE_APT_NODE%%[-+~]*}" >"$FAKE_BIN/node"
  printf '#!/bin/bash\necho "npm $*" >>"$LOG"\n' >"$FAKE_BIN/npm"
  chmod +x "$FAKE_BIN/node" "$FAKE_BIN/npm"
fi
SH
cat >"$FAKES/apt-cache" <<'SH'
#!/bin/bash
printf 'nodejs:\n  Installed: (none)\n  Candidate: %s\n  Version table:\n' "${FAKE_APT_NODE:-(none)}"
SH
# sudo clears the environment, as the real one does by default.
cat >"$FAKES/sudo" <<'SH'
#!/bin/bash
echo "sudo $*" >>"$LOG"
exec env -i PATH="$PATH" LOG="$LOG" FAKE_BIN="$FAKE_BIN" FAKE_APT_NODE="${FAKE_APT_NODE:-}" "$@"
SH
cat >"$FAKES/id" <<'SH'
#!/bin/bash
echo "${FAKE_UID:-0}"
SH
chmod +x "$FAKES"/*

# run_setup: a fresh copy of the repository's set-up; sets OUT, RC and CALLS (the fakes' log).
# FAKE_NODE=VERSION puts a node of that version (and npm) on PATH; unset, there is none.
run_setup() {
  local case_dir="$TMP/case"
  rm -rf "$case_dir"
  mkdir -p "$case_dir/repo/scripts/lib" "$case_dir/repo/web/node_modules" "$case_dir/bin"
  cp "$ROOT/scripts/setup.sh" "$case_dir/repo/scripts/"
  cp "$ROOT/scripts/lib/node_version.sh" "$case_dir/repo/scripts/lib/"
  cp "$ROOT/web/package.json" "$case_dir/repo/web/"
  : >"$case_dir/log"
  if [[ -n "${FAKE_NODE:-}" ]]; then
    printf '#!/bin/bash\necho v%s\n' "$FAKE_NODE" >"$case_dir/bin/node"
    [[ "${FAKE_NO_NPM:-0}" == 1 ]] || printf '#!/bin/bash\necho "npm $*" >>"$LOG"\n' >"$case_dir/bin/npm"
    chmod +x "$case_dir"/bin/*
  fi
  local path="$case_dir/bin:$FAKES:$SYSTEM"
  [[ "${FAKE_NO_SUDO:-0}" == 1 ]] && { mkdir -p "$case_dir/nosudo"; cp "$FAKES"/* "$case_dir/nosudo/"; rm "$case_dir/nosudo/sudo"; path="$case_dir/bin:$case_dir/nosudo:$SYSTEM"; }
  OUT=$(env -i PATH="$path" HOME="$case_dir" LOG="$case_dir/log" FAKE_BIN="$case_dir/bin" \
    FAKE_ALL_INSTALLED="${FAKE_ALL_INSTALLED:-0}" FAKE_APT_NODE="${FAKE_APT_NODE:-}" FAKE_UID="${FAKE_UID:-0}" \
    bash "$case_dir/repo/scripts/setup.sh" 2>&1)
  RC=$?
  CALLS=$(cat "$case_dir/log")
}

# Node versions against what the web build's tools accept (engines.node in web/package.json).
# Packages are missing in every case, so a refusal that came after apt would show.
while read -r version verdict; do
  case_ "installed node $version"
  FAKE_NODE=$version FAKE_ALL_INSTALLED=0 run_setup
  if [[ $verdict == ok ]]; then
    expect_eq "$RC" 0 "exit status ($OUT)"
    expect_contains "$CALLS" "apt-get" "the missing packages were installed"
    expect_not_contains "$CALLS" "nodejs" "a working node is kept, not replaced"
  else
    expect_eq "$RC" 1 "exit status"
    expect_contains "$OUT" "Node.js $version is installed" "the message names the installed version"
    expect_contains "$OUT" "needs Node.js 20.19.0 or later" "the message names the version needed"
    expect_eq "$CALLS" "" "nothing ran before the check"
  fi
done <<'TABLE'
18.19.0 no
20.18.3 no
20.19.0 ok
21.7.3 no
22.11.0 no
22.12.0 ok
23.11.1 no
24.1.0 ok
26.3.0 ok
27.0.0 no
TABLE

case_ "everything there already"
FAKE_NODE=20.20.2 FAKE_ALL_INSTALLED=1 run_setup
expect_eq "$RC" 0 "exit status ($OUT)"
expect_eq "$CALLS" "" "nothing installed"

case_ "no node; the nodejs package offered is Debian 12's"
FAKE_APT_NODE=18.19.0+dfsg-6~deb12u2 run_setup
expect_eq "$RC" 1 "exit status"
expect_contains "$OUT" "the nodejs package available is 18.19.0" "names what is offered"
expect_contains "$OUT" "needs Node.js 20.19.0 or later" "names the version needed"
expect_not_contains "$CALLS" "install" "nothing installed"

case_ "no node; no nodejs package at all"
FAKE_APT_NODE="(none)" run_setup
expect_eq "$RC" 1 "exit status"
expect_contains "$OUT" "no nodejs package is available" "says so"
expect_not_contains "$CALLS" "install" "nothing installed"

case_ "no node; a suitable nodejs package"
FAKE_APT_NODE=20.20.2-1nodesource1+repack1 run_setup
expect_eq "$RC" 0 "exit status ($OUT)"
expect_contains "$CALLS" "nodejs npm" "nodejs is installed with the rest"

case_ "a user with sudo"
FAKE_NODE=22.12.0 FAKE_UID=1000 run_setup
expect_eq "$RC" 0 "exit status ($OUT)"
expect_contains "$CALLS" "sudo env DEBIAN_FRONTEND=noninteractive apt-get" "sudo runs apt through env"
expect_contains "$CALLS" "install -y" "apt installs"
expect_not_contains "$CALLS" "[DEBIAN_FRONTEND=]" "apt never ran without DEBIAN_FRONTEND"
expect_contains "$CALLS" "[DEBIAN_FRONTEND=noninteractive]" "apt saw DEBIAN_FRONTEND"

case_ "a user without sudo"
FAKE_NODE=22.12.0 FAKE_UID=1000 FAKE_NO_SUDO=1 run_setup
expect_eq "$RC" 1 "exit status"
expect_contains "$OUT" "neither root nor sudo" "says what is missing"

case_ "node without npm"
FAKE_NODE=20.19.0 FAKE_NO_NPM=1 FAKE_ALL_INSTALLED=1 run_setup
expect_eq "$RC" 1 "exit status"
expect_contains "$OUT" "npm is not" "says npm is missing"

finish
