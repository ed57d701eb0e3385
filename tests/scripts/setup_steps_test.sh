#!/usr/bin/env bash
# The set-up steps of scripts/run and scripts/test keep their tools' output in a log file and show
# one line each: a succeeding step, a failing one (its status, the log's path and its last lines),
# a step that fails half-way, the npm step with a stand-in npm, and the whisper.cpp step failing on
# a stand-in source in a temporary deps folder (so no real whisper.cpp is built or touched).
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
failures=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}
lines() { wc -l <"$1" | tr -d ' '; }

# Each case runs in its own shell that sources common.sh, as scripts/run does.
run_case() {  # run_case NAME SCRIPT: terminal output to NAME.out, status to NAME.status
  SAYLOOM_DEPS_DIR="$TMP/deps" bash -c "source '$ROOT/scripts/lib/common.sh'; SETUP_LOGS='$TMP/logs'; $2" \
    >"$TMP/$1.out" 2>&1
  echo $? >"$TMP/$1.status"
}

run_case ok 'noisy() { seq 1 5000; echo "warning: something" >&2; }; run_logged noisy "a noisy step" noisy'
check "a succeeding step ends with 0" [ "$(cat "$TMP/ok.status")" = 0 ]
check "a succeeding step shows one line" [ "$(cat "$TMP/ok.out")" = "[setup] a noisy step" ]
check "its log holds every line of both streams" [ "$(lines "$TMP/logs/noisy.log")" = 5001 ]

run_case fail 'broken() { seq 1 3000; echo "error: the last words" >&2; return 7; }; run_logged broken "a broken step" broken'
out=$(cat "$TMP/fail.out")
check "a failing step returns its status" [ "$(cat "$TMP/fail.status")" = 7 ]
check "it names the step and its status" grep -q "^\[setup\] failed with status 7: a broken step$" "$TMP/fail.out"
check "it names the log" grep -qF "$TMP/logs/broken.log" "$TMP/fail.out"
check "it shows the log's last lines" grep -q "error: the last words" "$TMP/fail.out"
check "but not the whole log" [ "$(lines "$TMP/fail.out")" -lt 50 ]
check "the log is whole" [ "$(lines "$TMP/logs/broken.log")" = 3001 ]

run_case halfway 'half() { false; echo "went on after a failure"; }; run_logged half "half-way" half; echo "the script went on"'
check "a command failing inside a step fails the step" [ "$(cat "$TMP/halfway.status")" = 1 ]
check "the step stops there" bash -c "! grep -q 'went on after a failure' '$TMP/logs/half.log'"
check "and so does the script" bash -c "! grep -q 'the script went on' '$TMP/halfway.out'"

# npm ci with a stand-in npm that talks a lot; the stamp is written after it.
mkdir -p "$TMP/bin" "$TMP/pkg"
printf '#!/bin/sh\nmkdir -p node_modules\nseq 1 2000\necho "npm warn deprecated thing" >&2\n' >"$TMP/bin/npm"
chmod +x "$TMP/bin/npm"
echo '{"lockfileVersion": 3}' >"$TMP/pkg/package-lock.json"
run_case npm "PATH='$TMP/bin':\$PATH; npm_ci_once '$TMP/pkg'"
check "the npm step ends with 0" [ "$(cat "$TMP/npm.status")" = 0 ]
check "the npm step shows one line" [ "$(lines "$TMP/npm.out")" = 1 ]
check "the npm step's log holds npm's output" [ "$(lines "$TMP/logs/npm-pkg.log")" = 2001 ]
check "the lockfile stamp is written" test -s "$TMP/pkg/node_modules/.sayloom-lock-sha"

# whisper.cpp from a source our patches do not apply to: fails fast, inside the temporary deps folder.
mkdir -p "$TMP/not-whisper"
run_case whisper "whisper_source() { echo '$TMP/not-whisper'; }; ensure_whisper"
check "the whisper.cpp step fails" [ "$(cat "$TMP/whisper.status")" != 0 ]
check "it said what it was doing" grep -q "^\[setup\] building whisper.cpp into $TMP/deps/" "$TMP/whisper.out"
check "it shows the log's last lines" grep -q "patch\|No such file\|can't find file" "$TMP/whisper.out"
check "it names its log" grep -qF "$TMP/logs/whisper.cpp.log" "$TMP/whisper.out"
check "nothing was marked complete" bash -c "! ls '$TMP'/deps/*/.complete 2>/dev/null"

if [ "$failures" -ne 0 ]; then
  for f in "$TMP"/*.out; do echo "--- $(basename "$f")"; cat "$f"; done
  exit 1
fi
