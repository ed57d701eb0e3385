/*
 * Runs speech-recognition jobs (Whisper on the chosen backend, Whisper forced onto the CPU, and
 * Parakeet) on a private two-thread pool and hands back futures. Each job reuses the engine it is
 * given or loads the model first, transcribes, and returns the transcript together with the engine
 * so the caller can keep it for the next run. Load and transcription errors come back as error
 * values. Exceptions inside Whisper jobs become CaughtPanic with a readable message, while an
 * exception in a Parakeet job is stored in its future and rethrown by get().
 */
#include "hotkeys/transcription_jobs.hpp"

#include <filesystem>

#include <fmt/format.h>

#include "logging/logger.hpp"
#include "parakeet/engine.hpp"
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include "runtime/runtime.hpp"
#include "whisper/engine.hpp"
#include "whisper/gpu_sentinel.hpp"

namespace hotkeys {

// Rethrows the exception to inspect its type. A std::exception gives what(), a thrown std::string
// or C string is returned as it is, and anything else gives the fixed text.
std::string panic_message(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s;
  } catch (...) {
    return "Unknown panic in whisper transcription";
  }
}

namespace {
const logging::Target log{"sayloom_lib::hotkeys"};

// Truncates to whole milliseconds, so 1.9 ms reads as 1.
std::uint64_t ms_since(std::chrono::steady_clock::time_point t) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count());
}

// Gives "unknown" when the path has no file-name part, for example "models/", whose filename() is
// empty.
std::string model_file_name(const std::string& path) {
  const auto name = std::filesystem::path(path).filename().string();
  return name.empty() ? "unknown" : name;
}

// Moves the strings out of the engine's transcript and keeps voiced_seconds and the detected
// language.
RawTranscript from(whisper::engine::WhisperTranscript t) {
  return {std::move(t.text), t.voiced_seconds, std::move(t.detected_language)};
}

// The jobs on the runtime's blocking pool, where model loads and inference belong.
class BlockingPoolJobs : public TranscriptionJobs {
public:

  // The lambda is mutable so the captured job can be moved again into run_whisper.
  std::future<WhisperOutcome> whisper(WhisperJob job) override {
    return submit([job = std::move(job)]() mutable { return run_whisper(std::move(job)); });
  }

  std::future<WhisperOutcome> cpu_fallback(std::string model_path, std::vector<float> audio,
                                           std::vector<std::string> vocabulary, std::string language) override {
    // [=] copies the model path, audio and vocabulary into the task, so the caller's values can go
    // away before it runs.
    return submit([=]() -> WhisperOutcome {
      log()->info("[Whisper CPU Fallback] Loading model with CPU...");
      try {
        // The false argument keeps this load off the GPU, and unlike run_whisper no GPU sentinel
        // is written.
        auto engine = whisper::engine::load(model_path, false);
        if (!engine) return engine.error();
        auto t = whisper::engine::transcribe_with_vocab(**engine, audio, vocabulary, language);
        if (!t) return t.error();
        // The freshly loaded CPU engine is returned with the transcript so the caller can cache
        // it.
        return JobSuccess<WhisperEnginePtr>{from(std::move(*t)), std::move(*engine)};
      } catch (...) {
        return CaughtPanic{panic_message(std::current_exception())};
      }
    });
  }

  std::future<ParakeetOutcome> parakeet(ParakeetJob job) override {
    auto task = std::make_shared<std::packaged_task<ParakeetOutcome()>>([job = std::move(job)]() mutable
                                                                          -> ParakeetOutcome {
      auto engine = job.engine;
      if (!engine) {
        auto loaded = parakeet::engine::load(job.model_dir, job.use_gpu);
        if (!loaded) return loaded.error();
        engine = std::move(*loaded);
      }
      auto t = parakeet::engine::transcribe(*engine, job.audio);
      if (!t) return t.error();
      // Parakeet reports no language, so the detected language is nullopt, and its audio_seconds
      // fills the voiced-seconds slot.
      return JobSuccess<ParakeetEnginePtr>{{std::move(t->text), t->audio_seconds, std::nullopt}, std::move(engine)};
    });
    auto fut = task->get_future();
    post([task] { (*task)(); });
    return fut;
  }

private:
  // The GPU sentinel is written before any model load. The initial "no outcome" error is
  // overwritten on both the load-failure and transcription paths.
  static WhisperOutcome run_whisper(WhisperJob job) {
    if (job.use_gpu) whisper::engine::write_gpu_sentinel();
    WhisperOutcome outcome = AppError::whisper("no outcome");
    try {
      WhisperEnginePtr engine = job.engine;
      if (engine) {
        log()->info("[Whisper] Using cached engine (skipping model load)");
      } else {
        log()->info("[Whisper] Creating engine (loading model)...");
        const auto t = std::chrono::steady_clock::now();
        auto loaded = whisper::engine::load(job.model_path, job.use_gpu);
        if (loaded) {
          engine = std::move(*loaded);
          const auto load_ms = ms_since(t);
          log()->info("[Whisper] Model loaded in {}ms (backend={})", load_ms, engine->backend);
          if (job.runtime)
            telemetry::send_event(*job.runtime, telemetry::new_session_id(), "whisper_model_loaded",
                                  "completed",
                                  fmt::format("{}ms, backend={}, model={}", load_ms, engine->backend,
                                              model_file_name(job.model_path)),
                                  job.telemetry);
        } else {
          outcome = loaded.error();
        }
      }
      if (engine) {
        log()->info("[Whisper] Starting transcription of {} samples (vocab={} terms)...", job.audio.size(),
                    job.vocabulary.size());
        const auto t = std::chrono::steady_clock::now();
        auto transcript = whisper::engine::transcribe_with_vocab(*engine, job.audio, job.vocabulary, job.language);
        if (transcript) {
          log()->info("[Whisper] Transcription finished in {}ms", ms_since(t));
          outcome = JobSuccess<WhisperEnginePtr>{from(std::move(*transcript)), std::move(engine)};
        } else {
          outcome = transcript.error();
        }
      }
    } catch (...) {
      // The sentinel stays: the pipeline removes it after reporting the failure.
      return CaughtPanic{panic_message(std::current_exception())};
    }
    // Reached on every non-throwing return, including load and transcription errors, so only a
    // caught exception leaves the sentinel behind.
    if (job.use_gpu) whisper::engine::clear_gpu_sentinel();
    return outcome;
  }

  template <typename F>
  std::future<WhisperOutcome> submit(F fn) {
    // The packaged_task is held in a shared_ptr because it is move-only, while the std::function
    // handed to post must be copyable.
    auto task = std::make_shared<std::packaged_task<WhisperOutcome()>>(std::move(fn));
    auto fut = task->get_future();
    post([task] { (*task)(); });
    return fut;
  }

  // Model loads and inference block for seconds: they get threads of their own, never the
  // runtime's workers. One dictation runs at a time, so two threads suffice.
  static void post(std::function<void()> fn) {
    // A function-local static, created on the first post and shared by all instances; with two
    // threads, a third job waits in the queue.
    static asio::thread_pool pool(2);
    asio::post(pool, std::move(fn));
  }
};
}  // namespace

// Each call returns a new object, but all of them share the single pool inside post.
std::shared_ptr<TranscriptionJobs> make_blocking_pool_jobs() { return std::make_shared<BlockingPoolJobs>(); }

}  // namespace hotkeys
