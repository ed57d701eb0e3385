#pragma once
// One dictation run, from the stop of the recording to the text in the target window. The steps
// share the run values below; each file holds one stretch of the road.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "hotkeys/pipeline_services.hpp"
#include "live/session.hpp"
#include "shell/shell.hpp"
#include "telemetry/telemetry.hpp"

namespace hotkeys {

using Clock = std::chrono::steady_clock;

// Whole milliseconds since an instant.
std::uint64_t ms_since(Clock::time_point t);
// Seconds since the instant, or nothing without one.
std::optional<double> elapsed_secs(std::optional<Clock::time_point> t);

struct PipelineRun {
  shell::AppHandle app;
  const PipelineServices& services;
  std::string session_id;
  telemetry::TelemetryContext telemetry;
  std::optional<live::LiveOutcome> live_outcome{};
  Clock::time_point pipeline_start{};
  std::vector<std::string> run_details{};

  std::uint64_t stop_recording_ms = 0;
  std::vector<float> raw_samples{};
  std::uint32_t device_sample_rate = 0;
  std::uint64_t buffer_clone_ms = 0;
  double raw_duration_s = 0;
  std::vector<float> audio{};
  std::uint64_t resample_ms = 0;
  double audio_duration_s = 0;
  float audio_rms = 0;
  bool capture_stalled = false;

  // Transcription (either engine).
  std::string raw_text{};
  double voiced_seconds = 0;
  std::optional<std::string> detected_language{};
  std::uint64_t whisper_ms = 0;

  // Result and delivery.
  std::uint64_t post_processing_ms = 0;
  std::uint64_t auto_paste_ms = 0;

  // Sends one telemetry event of the run (on its own task).
  void telemetry_event(const std::string& step, const std::string& status,
                       const std::optional<std::string>& details = std::nullopt) const;
};

// The whole run; the early ends (empty or over-long recording) are successes.
Result<void> dictation_pipeline(const shell::AppHandle& app, const std::string& session_id);

// Step 4: the raw transcript into run.raw_text and its companions, or the run's error.
Result<void> transcribe_step(PipelineRun& run);
// Steps 4b to 7 and the completion; cannot fail the run.
void finish_run(PipelineRun& run);

// A press held much longer than the audio it produced: the capture stalled. Seconds both.
bool is_capture_stall(double press_s, double audio_s);

// Root mean square: squares summed in double, divided by the count; 0 for no samples.
float rms_of(const std::vector<float>& samples);

}  // namespace hotkeys
