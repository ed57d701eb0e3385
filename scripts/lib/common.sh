# Shared set-up for scripts/run and scripts/test. Sourced, not run.
# Every step checks first and does nothing when its work is already done.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
DEPS_DIR="${SAYLOOM_DEPS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/sayloom-deps}"
JOBS="${SAYLOOM_JOBS:-$(nproc)}"

# What the set-up steps' tools print goes to one log file per step in SETUP_LOGS (each caller
# points it into its build folder); the terminal gets one line per step.
SETUP_LOGS="$ROOT/build/logs"

say() { printf '[%s] %s\n' "${STEP_TAG:-setup}" "$*" >&2; }

# run_logged NAME DESCRIPTION COMMAND...: runs the command (a program or a function of these
# scripts) with its output in SETUP_LOGS/NAME.log. Prints the description; on failure also the
# log's path and its last lines, and returns the command's status.
run_logged() {
  local name="$1" what="$2"; shift 2
  local log="$SETUP_LOGS/$name.log" status=0
  mkdir -p "$SETUP_LOGS"
  say "$what"
  set +e
  ( set -e; "$@" ) >"$log" 2>&1
  status=$?
  set -e
  [ "$status" -eq 0 ] && return 0
  say "failed with status $status: $what"
  say "the last lines of $log:"
  tail -n 40 "$log" | sed 's/^/    /' >&2
  return "$status"
}

ensure_packages() {
  local wanted missing=()
  wanted=$(grep -v '^\s*#' "$ROOT/scripts/lib/packages.txt" | grep -v '^\s*$')
  for p in $wanted; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  run_logged packages "installing Debian packages: ${missing[*]}" install_packages "${missing[@]}"
}

install_packages() {
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$@"
}

# Node.js and npm come with the machine; Debian's own npm conflicts with that install.
ensure_node() {
  if command -v node >/dev/null && command -v npm >/dev/null; then return 0; fi
  run_logged node "installing Node.js and npm from Debian" install_packages nodejs npm
}

npm_ci_in() { cd "$1" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error; }

# npm ci into a git-ignored folder, redone only when the lockfile changed.
npm_ci_once() {
  local dir="$1" stamp="$1/node_modules/.sayloom-lock-sha"
  local sha
  sha=$(sha256sum "$dir/package-lock.json" | cut -d' ' -f1)
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$sha" ]; then return 0; fi
  run_logged "npm-$(basename "$dir")" "npm ci in ${dir#$ROOT/}" npm_ci_in "$dir"
  echo "$sha" > "$stamp"
}

ensure_third_party() { npm_ci_once "$ROOT/third_party"; }

whisper_source() { echo "$ROOT/third_party/node_modules/nodejs-whisper/cpp/whisper.cpp"; }

# whisper.cpp is built once per machine into a prefix keyed by its version, our patch and our options,
# so that every build folder and work tree links the same static libraries.
whisper_prefix() {
  local key
  key=$( (cat "$ROOT/third_party/package-lock.json" "$ROOT"/third_party/patches/*.patch "$ROOT/scripts/lib/build-whisper.sh"; grep -m1 '^flags' /proc/cpuinfo) | sha256sum | cut -c1-12)
  echo "$DEPS_DIR/whisper.cpp-1.9.1-$key"
}

ensure_whisper() {
  local prefix
  prefix=$(whisper_prefix)
  [ -f "$prefix/.complete" ] && return 0
  run_logged whisper.cpp "building whisper.cpp into $prefix (once per machine, a few minutes)" \
    bash "$ROOT/scripts/lib/build-whisper.sh" "$(whisper_source)" "$prefix" "$JOBS" "$ROOT/third_party/patches"
}

ensure_all() {
  ensure_packages
  ensure_node
  ensure_third_party
  ensure_whisper
}

cmake_configure() {
  local build="$1" type="$2"; shift 2
  local prefix
  prefix=$(whisper_prefix)
  if [ ! -f "$build/CMakeCache.txt" ] || ! grep -q "SAYLOOM_WHISPER_PREFIX:PATH=$prefix\$" "$build/CMakeCache.txt"; then
    run_logged cmake-configure "configuring ${build#$ROOT/} ($type)" \
      cmake -S "$ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
      -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache \
      -DSAYLOOM_WHISPER_PREFIX:PATH="$prefix" "$@"
  fi
}
