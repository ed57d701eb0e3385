/*
 * Runs the onboarding microphone test. run_test_transcription stops the capture, resamples it to
 * 16 kHz mono, and measures its length and RMS. It then runs one blocking job on the runtime:
 * Parakeet when the settings select it, otherwise a freshly loaded Whisper engine. It waits for
 * that job through join_job. "transcribing" is emitted before the job and "transcription-complete"
 * after it, whether the job succeeded or failed.
 */
#include "hotkeys/mic_test.hpp"

#include <fmt/format.h>

#include "hotkeys/pipeline_run.hpp"
#include "logging/logger.hpp"
#include "parakeet/engine.hpp"
#include "runtime/runtime.hpp"
#include "state/app_state.hpp"
#include "whisper/engine.hpp"
#include "whisper/gpu_sentinel.hpp"

namespace hotkeys {

namespace {
const logging::Target log{"sayloom_lib::hotkeys"};

// Waits for a job; a job that ended by a raised failure counts as one that cannot be joined.
Result<std::string> join_job(std::future<Result<std::string>>& job) {
  // get() rethrows whatever the job raised; both handlers below turn that into a whisper error
  // instead of letting it escape the command.
  try {
    return job.get();
  } catch (const std::exception& e) {
    return fail(AppError::whisper(fmt::format("test transcription join: {}", e.what())));
  } catch (...) {
    return fail(AppError::whisper("test transcription join: unknown failure"));
  }
}
}  // namespace

void to_json(nlohmann::ordered_json& j, const TestTranscriptionResult& r) {
  j = nlohmann::ordered_json{
      {"text", r.text}, {"audio_captured", r.audio_captured}, {"rms", r.rms}, {"audio_seconds", r.audio_seconds}};
}

Result<std::string> mic_test_transcribe_blocking(std::string model_path, bool use_gpu, std::vector<float> samples,
                                                 std::string language) {
  // Written before the model loads, so a crash that ends the process leaves the sentinel for the
  // next start to find.
  if (use_gpu) whisper::engine::write_gpu_sentinel();
  Result<std::string> out;
  try {
    // A fresh engine is loaded on every call; the cached engine in the app state is not touched.
    auto engine = whisper::engine::load(model_path, use_gpu);
    if (!engine) {
      out = fail(engine.error());
    } else {
      auto transcript = whisper::engine::transcribe(**engine, samples, language);
      if (transcript) out = std::move(transcript->text);
      else out = fail(transcript.error());
    }
  } catch (...) {
    // The sentinel stays, so the next start counts this as a GPU crash.
    log()->error("[Mic Test] PANIC caught in test transcription (use_gpu={})", use_gpu);
    // Returns before the clear below, so the sentinel stays in place.
    return fail(AppError::whisper(kMicTestCrashText));
  }
  // Reached when loading or transcription returned an error as well as on success; only a raised
  // failure skips it.
  if (use_gpu) whisper::engine::clear_gpu_sentinel();
  return out;
}

// The language argument is ignored for Parakeet.
Result<std::string> mic_test_parakeet_blocking(std::string model_dir,
                                               std::shared_ptr<parakeet::engine::ParakeetEngine> engine,
                                               std::vector<float> samples, std::string /*language*/, bool use_gpu) {
  // A null engine means the cache was empty; the engine is loaded here and, like a handed-over
  // one, is not put back afterwards.
  if (!engine) {
    auto loaded = parakeet::engine::load(model_dir, use_gpu);
    if (!loaded) return fail(loaded.error());
    engine = std::move(*loaded);
  }
  auto transcript = parakeet::engine::transcribe(*engine, samples);
  if (!transcript) return fail(transcript.error());
  return std::move(transcript->text);
}

Result<TestTranscriptionResult> run_test_transcription(const shell::AppHandle& app) {
  const auto& services = pipeline_services();
  auto captured = services.stop_recording(app);
  if (!captured) return fail(captured.error());
  // An empty capture is a success with audio_captured false and no text; the frontend still gets
  // its completion event.
  if (captured->empty()) {
    app.emit("transcription-complete", "");
    return TestTranscriptionResult{};
  }
  app.emit("transcribing");

  auto& st = app.state();
  const std::uint32_t rate = st.sample_rate.get();
  const auto model_path = st.model_path.get();
  const auto s = st.settings_copy();

  auto audio = services.resample_to_16khz_mono(*captured, rate);
  if (!audio) return fail(audio.error());
  TestTranscriptionResult result;
  result.audio_captured = true;
  // Samples divided by the fixed 16 kHz output rate, e.g. 48000 samples give 3.0 seconds.
  result.audio_seconds = static_cast<double>(audio->size()) / 16000.0;
  result.rms = rms_of(*audio);
  // Checked before a job is spawned; this failure sends no completion event.
  if (!app.runtime) return fail(AppError::whisper("test transcription join: no runtime"));

  std::future<Result<std::string>> job;
  if (s.asr_engine == AsrEngineKind::Parakeet) {
    // The completion event lets the page stop waiting before the error comes back.
    if (!services.parakeet_is_downloaded()) {
      app.emit("transcription-complete", "");
      return fail(AppError::model_not_loaded());
    }
    auto dir = services.parakeet_model_dir();
    if (!dir) return fail(dir.error());
    // take() leaves the cache empty and the engine moves into the job, which drops it when it
    // ends.
    auto engine = st.parakeet_engine.take();
    job = app.runtime->spawn_blocking([dir = std::move(*dir), engine = std::move(engine), samples = std::move(*audio),
                                       language = s.language, gpu = s.parakeet_use_gpu]() mutable {
      return mic_test_parakeet_blocking(std::move(dir), std::move(engine), std::move(samples), std::move(language), gpu);
    });
  } else {
    // A missing Whisper model fails without the completion event, unlike the Parakeet case above.
    if (!model_path) return fail(AppError::model_not_loaded());
    job = app.runtime->spawn_blocking(
        [path = *model_path, gpu = st.whisper_gpu_now(s), samples = std::move(*audio), language = s.language]() mutable {
          return mic_test_transcribe_blocking(std::move(path), gpu, std::move(samples), std::move(language));
        });
  }
  // Blocks the command's thread until the job ends.
  auto text = join_job(job);
  app.emit("transcription-complete", "");
  if (!text) return fail(text.error());
  result.text = std::move(*text);
  return result;
}

}  // namespace hotkeys
