#!/usr/bin/env bash
# Builds the two web pages into the given folder: npm ci (only when the lockfile changed), then the
# page build. Run by the CMake build whenever a file under ui/ changed.
set -euo pipefail
OUT="$1"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
UI="$ROOT/ui"
mkdir -p "$UI/node_modules"
# Build folders share ui/node_modules: one install at a time.
exec 9>"$UI/node_modules/.sayloom-install.lock"
flock 9
stamp="$UI/node_modules/.sayloom-lock-sha"
sha=$(sha256sum "$UI/package-lock.json" | cut -d' ' -f1)
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$sha" ] || [ ! -x "$UI/node_modules/.bin/vite" ]; then
  echo "[pages] npm ci in ui" >&2
  (cd "$UI" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >&2)
  exec 9>"$UI/node_modules/.sayloom-install.lock"
  flock 9
  echo "$sha" > "$stamp"
fi
cd "$UI"
SAYLOOM_UI_OUT_DIR="$OUT" node_modules/.bin/vite build --logLevel warn
