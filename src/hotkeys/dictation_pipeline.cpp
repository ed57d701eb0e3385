// The frame of a dictation run and its first steps: stop the live session and the recording, end
// early on an empty or over-long capture, resample, warn about a stalled capture, go to
// Transcribing.
#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "hotkeys/pipeline_run.hpp"
#include "logging/logger.hpp"
#include "state/app_state.hpp"

namespace hotkeys {

namespace {
const logging::Target log{"sayloom_lib::hotkeys"};
constexpr double kRecordingCapSeconds = 1800.0;
constexpr double kStallPressFloor = 2.0;
constexpr double kStallAudioCeiling = 5.0;
}  // namespace

// Whole milliseconds since t, truncated toward zero.
std::uint64_t ms_since(Clock::time_point t) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// Seconds since t as a fraction, or nothing when no start time was recorded.
std::optional<double> elapsed_secs(std::optional<Clock::time_point> t) {
  if (!t) return std::nullopt;
  return std::chrono::duration<double>(Clock::now() - *t).count();
}

// A stall means the key was held over 2 s while the audio is under 5 s and under half the press
// time: a 6 s press with 2 s of audio is a stall, and a 6 s press with 4 s of audio is not, since
// 6 < 8.
bool is_capture_stall(double press_s, double audio_s) {
  return press_s > kStallPressFloor && audio_s < kStallAudioCeiling && press_s > 2 * audio_s;
}

// Root mean square, summed in double; empty input gives 0 instead of a division by zero. For {0.3,
// -0.4}, the sum is 0.25, the mean 0.125 and the root about 0.354.
float rms_of(const std::vector<float>& samples) {
  if (samples.empty()) return 0.0f;
  double sum = 0;
  for (float s : samples) sum += static_cast<double>(s) * s;
  return static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size())));
}

void PipelineRun::telemetry_event(const std::string& step, const std::string& status,
                                  const std::optional<std::string>& details) const {
  // Telemetry is dropped when the handle has no runtime.
  if (app.runtime) telemetry::send_event(*app.runtime, session_id, step, status, details, telemetry);
}

Result<void> dictation_pipeline(const shell::AppHandle& app, const std::string& session_id) {
  const PipelineServices& services = pipeline_services();
  // The live session is stopped before the run is set up, and its outcome is then stored on the
  // run.
  auto live_outcome = services.stop_live_session(app);

  PipelineRun run{app, services, session_id, telemetry::TelemetryContext::from(app.state())};
  run.live_outcome = std::move(live_outcome);
  run.pipeline_start = Clock::now();
  log()->info("=== PIPELINE START ===");

  log()->info("[Pipeline] Step 1: Stopping recording...");
  auto step = Clock::now();
  auto samples = services.stop_recording(app);
  // A failure to stop the recording ends the run with that error, and no page event is emitted.
  if (!samples) return fail(samples.error());
  run.raw_samples = std::move(*samples);
  run.stop_recording_ms = ms_since(step);
  log()->info("[Pipeline Timing] stop_recording: {}ms", run.stop_recording_ms);
  log()->info("[Pipeline] Step 1 done: got {} raw samples ({}ms elapsed)", run.raw_samples.size(),
              ms_since(run.pipeline_start));

  // An empty capture counts as a normal outcome: telemetry records it as completed, the pages get
  // the silent-capture and aborted events, and the result is success.
  if (run.raw_samples.empty()) {
    log()->warn("[Pipeline] Empty audio buffer, skipping pipeline");
    run.telemetry_event("pipeline", "completed", "empty audio");
    app.emit("dictation-silent-capture");
    app.emit("pipeline-aborted");
    return {};
  }

  log()->info("[Pipeline] Step 2: Resampling...");
  step = Clock::now();
  run.device_sample_rate = app.state().sample_rate.get();
  // A zero device rate makes the duration infinite rather than dividing by zero; the cap check
  // below excludes that case, so resampling receives the zero rate.
  run.raw_duration_s = run.device_sample_rate == 0
                           ? std::numeric_limits<double>::infinity()
                           : static_cast<double>(run.raw_samples.size()) / run.device_sample_rate;
  run.buffer_clone_ms = ms_since(step);
  log()->info("[Pipeline Timing] buffer_clone (sample_rate read): {}ms", run.buffer_clone_ms);
  log()->info("[Pipeline] Audio: {} samples at {}Hz = {:.2f}s", run.raw_samples.size(), run.device_sample_rate,
              run.raw_duration_s);

  // The cap is 30 minutes: 90,000,000 samples at 48000 Hz is 1875 s, over the cap, so the run ends
  // before resampling or transcribing.
  if (run.device_sample_rate != 0 && run.raw_duration_s > kRecordingCapSeconds) {
    log()->warn("[Pipeline] Recording too long ({:.0f}s > {:.0f}s cap) — skipping pipeline", run.raw_duration_s,
                kRecordingCapSeconds);
    run.telemetry_event("pipeline", "completed", fmt::format("recording too long: {:.0f}s", run.raw_duration_s));
    app.emit("dictation-too-long");
    app.emit("pipeline-aborted");
    return {};
  }

  step = Clock::now();
  auto resampled = services.resample_to_16khz_mono(run.raw_samples, run.device_sample_rate);
  // A resampling error ends the run with that error.
  if (!resampled) return fail(resampled.error());
  run.audio = std::move(*resampled);
  run.resample_ms = ms_since(step);
  log()->info("[Pipeline Timing] resample: {}ms", run.resample_ms);
  log()->info("[Pipeline] Step 2 done: resampled to {} samples in {}ms", run.audio.size(), ms_since(step));

  // The resampled audio is 16 kHz mono, so the duration is samples / 16000; for example, 32000
  // samples is 2 s.
  run.audio_duration_s = static_cast<double>(run.audio.size()) / 16000.0;
  run.audio_rms = rms_of(run.audio);

  // Without a recorded press time the stall check is skipped and capture_stalled is left as it
  // was.
  if (auto press = elapsed_secs(app.state().hotkey_pressed_at.take())) {
    run.capture_stalled = is_capture_stall(*press, run.audio_duration_s);
    if (run.capture_stalled) {
      app.emit("dictation-capture-stalled", {{"audio_seconds", run.audio_duration_s}, {"press_seconds", *press}});
      log()->info("[Pipeline] Capture stall detected: press={:.2f}s, audio={:.2f}s", *press, run.audio_duration_s);
    }
  }

  log()->info("[Pipeline] Step 3: Emitting transcribing event...");
  // The status moves to Transcribing and the event is emitted before the pill window is guarded
  // and the model step starts.
  app.state().set_recording_status(state::RecordingStatus::Transcribing);
  app.emit("transcribing");
  services.guard_pill_window(app);

  log()->info("[Pipeline] Step 4: Loading model and transcribing...");
  // An error from transcription is returned unchanged, and finish_run does not run.
  if (auto r = transcribe_step(run); !r) return r;
  finish_run(run);
  return {};
}

}  // namespace hotkeys
