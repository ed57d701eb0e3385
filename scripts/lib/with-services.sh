#!/usr/bin/env bash
# Runs a command with the services the tests need, each private to this run:
# Xvfb with a window manager, a PulseAudio daemon whose default source is a 48 kHz stereo null
# sink's monitor, and a D-Bus session with gnome-keyring unlocked. Everything stops afterwards.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
RUN_DIR=$(mktemp -d /tmp/sayloom-services.XXXXXX)
chmod 700 "$RUN_DIR"
export SAYLOOM_TEST_ARTIFACTS="${SAYLOOM_TEST_ARTIFACTS:-$ROOT/test-artifacts}"
mkdir -p "$SAYLOOM_TEST_ARTIFACTS"
# Tests talk to nothing but this machine: the backend and the model hub default to a closed
# loopback port unless a test points them at its own server.
export SAYLOOM_BACKEND_URL="${SAYLOOM_BACKEND_URL:-http://127.0.0.1:9}"
export SAYLOOM_MODEL_HUB_URL="${SAYLOOM_MODEL_HUB_URL:-http://127.0.0.1:9}"
# In CI every service must be there: a test that cannot reach one fails instead of skipping.
[ "${CI:-}" = "true" ] && export SAYLOOM_REQUIRE_SERVICES=1

pids=()
cleanup() {
  set +e
  [ -n "${PULSE_RUNTIME_PATH:-}" ] && pulseaudio --kill >/dev/null 2>&1
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$RUN_DIR"
}
trap cleanup EXIT

# X server: Xvfb picks a free display number itself and writes it to a file, so that runs started
# side by side never race for the same number.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp +extension XTEST 3>"$RUN_DIR/display" \
  >"$RUN_DIR/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 200); do [ -s "$RUN_DIR/display" ] && break; sleep 0.05; done
DISPLAY_NUM=$(tr -d '[:space:]' <"$RUN_DIR/display")
export DISPLAY=":$DISPLAY_NUM"
for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done 2>/dev/null || true
openbox >"$RUN_DIR/openbox.log" 2>&1 &
pids+=($!)

# PulseAudio, private to this run
export XDG_RUNTIME_DIR="$RUN_DIR/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
export HOME_FOR_PULSE="$RUN_DIR/home"
mkdir -p "$HOME_FOR_PULSE" && chmod 700 "$HOME_FOR_PULSE"
mkdir -p "$RUN_DIR/shared-sound" && chmod 711 "$RUN_DIR/shared-sound"
HOME="$HOME_FOR_PULSE" pulseaudio -D --exit-idle-time=-1 --disallow-exit -n \
  --load=module-native-protocol-unix \
  --load="module-native-protocol-unix auth-anonymous=1 socket=$RUN_DIR/shared-sound/native" \
  --load="module-null-sink sink_name=mic rate=48000 channels=2" \
  --load=module-always-sink >"$RUN_DIR/pulse.log" 2>&1 || true
for _ in $(seq 1 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
pactl set-default-source mic.monitor >/dev/null 2>&1 || true
# Other local users reach the sound server through a second socket (tests run one side of a
# dictation as another user); the folders on the way open for passing through, not for listing.
chmod 711 "$RUN_DIR"
export SAYLOOM_PULSE_SOCKET="$RUN_DIR/shared-sound/native"
# A null sink that nothing plays into goes idle, and its monitor then hands out samples only now and
# then. A microphone in a quiet room delivers silence steadily, so keep a silent stream playing.
pacat --playback --raw --format=s16le --rate=48000 --channels=2 --device=mic --latency-msec=50 \
  --client-name="quiet room" </dev/zero >"$RUN_DIR/quiet-room.log" 2>&1 &
pids+=($!)

# D-Bus session with an unlocked login keyring; the keyring's files live in a private home.
export SAYLOOM_KEYRING_HOME="$RUN_DIR/keyring-home"
mkdir -p "$SAYLOOM_KEYRING_HOME" && chmod 700 "$SAYLOOM_KEYRING_HOME"
dbus-run-session -- bash -c '
  set -e
  export HOME_REAL="$HOME"
  eval "$(echo -n sayloom-test | HOME="$SAYLOOM_KEYRING_HOME" gnome-keyring-daemon --unlock --replace --daemonize --components=secrets 2>/dev/null)"
  export GNOME_KEYRING_CONTROL
  "$@"
' bash "$@"
