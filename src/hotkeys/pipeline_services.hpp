#pragma once
// Everything a dictation run calls outside the pipeline itself, gathered in one place so the run's
// own rules can be exercised with stand-ins: capture, engines and models, post-processing,
// delivery, crash reports and the pill.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "hotkeys/transcription_jobs.hpp"
#include "live/session.hpp"
#include "paste/inject.hpp"
#include "paste/paste.hpp"
#include "settings/model_kinds.hpp"
#include "shell/shell.hpp"

namespace hotkeys {

struct ProcessedText {
  std::string processed_text;
  std::string mode;
  std::string provider;
  std::string model;
  std::optional<std::uint32_t> input_tokens, output_tokens, total_tokens;
  nlohmann::ordered_json event_payload;  // the "processing-complete" payload, in field order
};

// What a crash report of a failed transcription carries.
struct TranscriptionCrash {
  bool gpu_enabled = false;
  std::string error_type;  // "panic" or "whisper_error"
  std::string error_message;
  std::string context_json;  // a crash_reporter::CrashContext's JSON
};

struct PipelineServices {
  std::function<Result<std::vector<float>>(const shell::AppHandle&)> stop_recording;
  std::function<Result<std::vector<float>>(const std::vector<float>&, std::uint32_t)> resample_to_16khz_mono;
  std::shared_ptr<TranscriptionJobs> jobs;
  std::function<bool()> parakeet_is_downloaded;
  std::function<Result<std::string>()> parakeet_model_dir;
  std::function<std::optional<WhisperModelType>(WhisperModelType)> find_multilingual_fallback;
  std::function<Result<void>(const shell::AppHandle&, WhisperModelType)> set_whisper_model;
  std::function<void()> clear_gpu_sentinel;
  std::function<Result<ProcessedText>(const shell::AppHandle&, const std::string& provider, const std::string& mode,
                                      const std::string& text, const std::optional<std::string>& language)>
      process_text;
  std::function<Result<paste::PasteReport>(const shell::AppHandle&, const std::string&)> paste_text;
  std::function<Result<paste::PasteReport>(const shell::AppHandle&, const std::string&)> type_out_text;
  std::function<bool(const shell::AppHandle&)> prefers_type_out;
  std::function<Result<paste::inject::ReconcileOutcome>(const shell::AppHandle&, const std::string& typed,
                                                        const std::string& final_text)>
      reconcile_live_text;
  std::function<Result<void>(const shell::AppHandle&, const std::string&)> set_clipboard_text;
  std::function<void(const shell::AppHandle&, TranscriptionCrash)> send_crash_report;
  std::function<std::string()> system_info;
  std::function<bool(const std::string&)> is_network_path;
  std::function<void(const shell::AppHandle&)> guard_pill_window;
  std::function<std::optional<live::LiveOutcome>(const shell::AppHandle&)> stop_live_session;
  // Sleeps between the preload-wait polls (tests shorten it).
  std::function<void(std::chrono::milliseconds)> sleep;
};

// The services of this build; tests replace them.
const PipelineServices& pipeline_services();
void set_pipeline_services(PipelineServices s);
PipelineServices default_pipeline_services();

}  // namespace hotkeys
