#!/usr/bin/env bash
# The audio commands against a real PulseAudio daemon of our own.
#   tests/speaker/e2e_pulse.sh PATH/TO/speaker_pulse_e2e
# Starts pulseaudio with a null output sink and a virtual microphone in a private runtime
# folder, runs the tests that need it, kills it under a running capture, then runs the tests
# that need no server. Everything started here is stopped here, by pid.
set -uo pipefail
BIN=${1:?usage: e2e_pulse.sh PATH/TO/speaker_pulse_e2e}
for tool in pulseaudio pactl paplay espeak-ng; do
  command -v "$tool" >/dev/null || { echo "e2e_pulse: $tool is missing" >&2; exit 1; }
done

TMP=$(mktemp -d /tmp/tavelin-pulse.XXXXXX)
PA=""
cleanup() {
  if [[ -n "$PA" ]] && kill -0 "$PA" 2>/dev/null; then
    kill "$PA" 2>/dev/null
    for _ in $(seq 40); do kill -0 "$PA" 2>/dev/null || break; sleep 0.05; done
    kill -9 "$PA" 2>/dev/null
  fi
  [[ -n "$PA" ]] && wait "$PA" 2>/dev/null
  rm -rf "$TMP"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A private user: the daemon writes its cookie and state under HOME.
export HOME="$TMP/home" XDG_RUNTIME_DIR="$TMP/runtime" XDG_CONFIG_HOME="$TMP/config"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
unset PULSE_SERVER
export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"

pulseaudio -n -F "$(cd "$(dirname "${BASH_SOURCE[0]}")/../e2e" && pwd)/pa.conf" --exit-idle-time=-1 --daemonize=no --log-target="file:$TMP/pa.log" &
PA=$!
ready=""
for _ in $(seq 100); do
  if pactl info >/dev/null 2>&1; then ready=1; break; fi
  sleep 0.05
done
[[ -n "$ready" ]] || { echo "e2e_pulse: pulseaudio did not start" >&2; cat "$TMP/pa.log" >&2; exit 1; }

export TAVELIN_E2E_SPEECH_WAV="$TMP/speech.wav"
espeak-ng -w "$TAVELIN_E2E_SPEECH_WAV" "The quick brown fox jumps over the lazy dog near the quiet river bank" ||
  { echo "e2e_pulse: espeak-ng failed" >&2; exit 1; }

rc=0
"$BIN" --gtest_filter='PulseE2E.*' || rc=1

# The daemon dies under a running capture; the test kills it, we reap it.
TAVELIN_E2E_PULSE_PID=$PA "$BIN" --gtest_filter='PulseGone.ACaptureWhoseServerDiesEndsAndSaysSo' || rc=1
for _ in $(seq 100); do kill -0 "$PA" 2>/dev/null || break; sleep 0.05; done
kill -9 "$PA" 2>/dev/null
wait "$PA" 2>/dev/null
PA=""

TAVELIN_E2E_NO_SERVER=1 "$BIN" --gtest_filter='PulseGone.WithoutASoundServer' || rc=1
exit $rc
