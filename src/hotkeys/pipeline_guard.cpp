#include "hotkeys/pipeline_guard.hpp"

#include <fmt/format.h>

#include <mutex>

#include "hotkeys/pipeline_run.hpp"
#include "live/session.hpp"
#include "logging/logger.hpp"
#include "platform/heap.hpp"
#include "runtime/runtime.hpp"
#include "telemetry/telemetry.hpp"

namespace hotkeys {

namespace {

std::mutex g_pipeline_mutex;
DictationPipeline g_pipeline = dictation_pipeline;

DictationPipeline current_pipeline() {
  std::lock_guard lock(g_pipeline_mutex);
  return g_pipeline;
}

// Clears the in-flight flag when the run ends, however it ends.
class InFlightGuard {
public:
  explicit InFlightGuard(std::atomic<bool>& flag) : flag_(flag) {}
  ~InFlightGuard() { flag_.store(false); }
  InFlightGuard(const InFlightGuard&) = delete;
  InFlightGuard& operator=(const InFlightGuard&) = delete;

private:
  std::atomic<bool>& flag_;
};

}  // namespace

void set_dictation_pipeline(DictationPipeline pipeline) {
  std::lock_guard lock(g_pipeline_mutex);
  g_pipeline = pipeline ? std::move(pipeline) : DictationPipeline(dictation_pipeline);
}

Result<void> run_pipeline_guarded(const shell::AppHandle& app) {
  auto& st = app.state();
  bool expected = false;
  if (!st.pipeline_in_flight.compare_exchange_strong(expected, true)) {
    logging::get("sayloom_lib::hotkeys")->warn("[Pipeline] Ignoring trigger — a pipeline run is already in flight");
    return {};
  }
  InFlightGuard guard(st.pipeline_in_flight);
  Result<void> result;
  {
    const std::string session_id = telemetry::new_session_id();
    auto telemetry_ctx = telemetry::TelemetryContext::from(st);
    try {
      result = current_pipeline()(app, session_id);
    } catch (const std::exception& e) {
      // A run that unwinds must not leave the status stuck: report it and fail the run normally.
      runtime::report_failure(e.what(), "hotkeys::dictation_pipeline");
      result = fail(AppError::recording(e.what()));
    } catch (...) {
      runtime::report_failure("Unknown panic", "hotkeys::dictation_pipeline");
      result = fail(AppError::recording("Unknown panic"));
    }
    if (!result) {
      const std::string text = result.error().display();
      if (app.runtime) telemetry::send_event(*app.runtime, session_id, "pipeline", "failed", text, telemetry_ctx);
      if (st.get_recording_status() != state::RecordingStatus::Idle) {
        st.set_recording_status(state::RecordingStatus::Idle);
        app.emit("pipeline-error", fmt::format("Dictation failed: {}", text));
      }
    }
  }
  // A run that ended before it stopped the live session must not leave the session running
  // (typing into the target) or its flag stored (refusing the next recording's session).
  (void)live::session::stop_session(app);
  // The run's transcription state is freed by now; its pages go back to the system.
  platform::release_free_heap();
  logging::get("sayloom_lib::hotkeys")->info("[Pipeline] Run ended");
  return result;
}

}  // namespace hotkeys
