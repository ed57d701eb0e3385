// The real services a dictation run uses.
#include "hotkeys/pipeline_services.hpp"

#include <mutex>
#include <thread>

#include "audio/capture.hpp"
#include "parakeet/models.hpp"
#include "providers/process_text.hpp"
#include "whisper/gpu_sentinel.hpp"
#include "whisper/models_selection.hpp"
#include "crash_reporter/crash_report.hpp"
#include "crash_reporter/os_info.hpp"
#include "runtime/runtime.hpp"
#include "telemetry/reporting_version.hpp"
#include "audio/resample.hpp"
#include "live/session.hpp"
#include "paste/inject.hpp"
#include "paste/paste.hpp"
#include "pill/pill_window.hpp"

namespace hotkeys {

std::shared_ptr<TranscriptionJobs> make_blocking_pool_jobs();

namespace {
// Function-local statics are created on first use, so no global initialisation order matters.
std::mutex& services_mutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<PipelineServices>& services_slot() {
  static std::shared_ptr<PipelineServices> s;
  return s;
}
// Uploads a transcription failure's crash report on a task of its own; the run never waits for it.
void upload_crash_report_task(const shell::AppHandle& app, TranscriptionCrash crash) {
  crash_reporter::CrashReport report;
  report.app_version = telemetry::kReportingVersion;
  report.os_info = crash_reporter::os_info();
  report.gpu_enabled = crash.gpu_enabled;
  report.error_type = crash.error_type;
  report.error_message = crash.error_message;
  report.context_json = std::move(crash.context_json);
  // The token is read before the runtime check; without a runtime the report is dropped without
  // any sign.
  auto token = app.state().user_token.get();
  if (!app.runtime) return;
  // The report and token are moved into the task, so the upload does not depend on the caller's
  // objects.
  app.runtime->spawn([report = std::move(report), token = std::move(token)] {
    crash_reporter::upload_crash_report(report, token);
  });
}
}  // namespace

PipelineServices default_pipeline_services() {
  PipelineServices s;
  s.stop_recording = audio::capture::stop_recording;
  s.resample_to_16khz_mono = [](const std::vector<float>& samples, std::uint32_t rate) {
    return audio::resample::resample_to_16khz_mono(samples, rate);
  };
  s.jobs = make_blocking_pool_jobs();
  s.parakeet_is_downloaded = parakeet::models::is_downloaded;
  // Converts the model path to a string and passes an error through unchanged.
  s.parakeet_model_dir = []() -> Result<std::string> {
    auto dir = parakeet::models::model_dir();
    if (!dir) return fail(dir.error());
    return dir->string();
  };
  s.find_multilingual_fallback = whisper::models::find_multilingual_fallback;
  s.set_whisper_model = whisper::models::set_whisper_model;
  s.clear_gpu_sentinel = whisper::engine::clear_gpu_sentinel;
  s.process_text = [](const shell::AppHandle& app, const std::string& provider, const std::string& mode,
                      const std::string& text, const std::optional<std::string>& language) -> Result<ProcessedText> {
    auto r = providers::process_text(app, provider, mode, text, language);
    if (!r) return fail(r.error());
    // written_form builds the "processing-complete" payload from the provider's full result.
    return ProcessedText{r->processed_text, r->mode, r->provider, r->model, r->input_tokens, r->output_tokens,
                         r->total_tokens, providers::written_form(*r)};
  };
  s.paste_text = paste::paste_text;
  s.type_out_text = paste::type_out_text;
  s.prefers_type_out = paste::prefers_type_out;
  s.reconcile_live_text = paste::inject::reconcile_live_text;
  s.set_clipboard_text = paste::set_clipboard_text;
  s.send_crash_report = upload_crash_report_task;
  s.system_info = crash_reporter::system_info;
  // Wrapped in a lambda so only the one-argument form is stored.
  s.is_network_path = [](const std::string& path) { return crash_reporter::is_network_path(path); };
  s.guard_pill_window = pill::guard_pill_window;
  s.stop_live_session = live::session::stop_session;
  // A real sleep here; tests swap it for a shorter one.
  s.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  return s;
}

// The services are built on the first call under the mutex; later calls return the same object
// until set_pipeline_services replaces the slot.
const PipelineServices& pipeline_services() {
  std::lock_guard lock(services_mutex());
  if (!services_slot()) services_slot() = std::make_shared<PipelineServices>(default_pipeline_services());
  return *services_slot();
}

// Replaces the whole set at once; every later pipeline_services() call sees the new services.
void set_pipeline_services(PipelineServices s) {
  std::lock_guard lock(services_mutex());
  services_slot() = std::make_shared<PipelineServices>(std::move(s));
}

}  // namespace hotkeys
