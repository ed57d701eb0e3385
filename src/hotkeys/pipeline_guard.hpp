#pragma once
// The one-run guard around a dictation run: at most one run exists in the process at any time,
// whether the hotkey, the push-to-talk release or the record view's "run_pipeline" started it.
#include <functional>
#include <string>

#include "core/app_error.hpp"
#include "shell/shell.hpp"

namespace hotkeys {

// The whole dictation run (stop the capture, transcribe, post-process, paste).
using DictationPipeline = std::function<Result<void>(const shell::AppHandle& app, const std::string& session_id)>;

// Replaces the run the guard starts (tests use a fake; null restores the dictation pipeline).
void set_dictation_pipeline(DictationPipeline pipeline);

// One guarded run. A trigger that finds a run in flight is logged and ends with success at once.
// A failed run sends one "pipeline"/"failed" telemetry event, resets a non-idle status to Idle with
// one "pipeline-error" event, and returns the error. The in-flight flag is cleared on every way out.
Result<void> run_pipeline_guarded(const shell::AppHandle& app);

}  // namespace hotkeys
