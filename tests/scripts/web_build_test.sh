#!/usr/bin/env bash
# scripts/web-build.sh, the interface build of `make run` and `make test`: it builds on the first
# run and whenever something the interface is made of changed (a file edited, added or removed,
# the output gone, the last build failed or was overtaken by an edit), and not otherwise.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

TMP=$(mktemp -d /tmp/tavelin-web-build-test.XXXXXX)
trap 'rm -rf "$TMP"' EXIT
WEB="$TMP/web"
LOG="$TMP/builds.log"
mkdir -p "$WEB/src/parts" "$WEB/node_modules"
# A stand-in build: writes the output, notes each run, fails or edits a source when asked to.
cat >"$WEB/package.json" <<'JSON'
{ "name": "fake-web", "private": true, "scripts": { "build": "node build.mjs" } }
JSON
cat >"$WEB/build.mjs" <<'JS'
import { appendFileSync, mkdirSync, writeFileSync, utimesSync } from 'node:fs';
appendFileSync(process.env.BUILD_LOG, 'built\n');
if (process.env.EDIT_DURING) { const t = new Date(); utimesSync('src/a.ts', t, t); }
if (process.env.FAIL) process.exit(1);
mkdirSync('dist', { recursive: true });
writeFileSync('dist/index.html', '<!doctype html>');
JS
echo a >"$WEB/src/a.ts"
echo b >"$WEB/src/parts/b.ts"

builds() { [[ -f "$LOG" ]] && wc -l <"$LOG" | tr -d ' ' || echo 0; }
step() {  # step WANT_BUILDS VAR=VALUE...: one run; WANT_BUILDS is the count after it
  local want=$1
  shift
  OUT=$(env BUILD_LOG="$LOG" "$@" "$ROOT/scripts/web-build.sh" "$WEB" 2>&1)
  RC=$?
  expect_eq "$(builds)" "$want" "builds so far ($OUT)"
  sleep 0.05  # the next edit lands after this run's stamp
}

case_ "the first run";                step 1;  expect_eq "$RC" 0 "exit status"
case_ "nothing changed";              step 1;  expect_contains "$OUT" "up to date" "says so"
case_ "nothing changed, again";       step 1
case_ "a source edited";              echo a2 >"$WEB/src/a.ts"; step 2
case_ "a source added";               echo c >"$WEB/src/parts/c.ts"; step 3
case_ "a source removed";             rm "$WEB/src/parts/b.ts"; step 4
case_ "the build's own packages";     touch "$WEB/node_modules/x"; step 4
case_ "the output removed";           rm -rf "$WEB/dist"; step 5
case_ "a failed build";               echo a3 >"$WEB/src/a.ts"; step 6 FAIL=1; expect_eq "$RC" 1 "exit status"
case_ "the run after a failed build"; step 7;  expect_eq "$RC" 0 "exit status"
case_ "an edit while it builds";      step 7
echo a4 >"$WEB/src/a.ts"; sleep 0.05
step 8 EDIT_DURING=1
case_ "the run after that edit";      step 9
case_ "and then nothing changed";     step 9

finish
