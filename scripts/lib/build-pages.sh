#!/usr/bin/env bash
# Builds the two web pages into the given folder: npm ci (only when the lockfile changed), then the
# page build, each with its output in a log file in LOG_FOLDER. Run by the CMake build whenever a
# file under ui/ changed. Usage: build-pages.sh OUTPUT_FOLDER LOG_FOLDER
set -euo pipefail
OUT="$1"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
SETUP_LOGS="$2"
STEP_TAG=pages
UI="$ROOT/ui"
mkdir -p "$UI/node_modules"
# Build folders share ui/node_modules: one install at a time.
exec 9>"$UI/node_modules/.sayloom-install.lock"
flock 9
stamp="$UI/node_modules/.sayloom-lock-sha"
sha=$(sha256sum "$UI/package-lock.json" | cut -d' ' -f1)
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$sha" ] || [ ! -x "$UI/node_modules/.bin/vite" ]; then
  run_logged npm-ui "npm ci in ui" npm_ci_in "$UI"
  exec 9>"$UI/node_modules/.sayloom-install.lock"
  flock 9
  echo "$sha" > "$stamp"
fi
vite_build() { cd "$UI" && SAYLOOM_UI_OUT_DIR="$OUT" node_modules/.bin/vite build --logLevel warn; }
run_logged pages "building the pages into $OUT" vite_build
