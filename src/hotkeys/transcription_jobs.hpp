#pragma once
// The transcription jobs of a dictation, run on the blocking pool. A job owns what it is given (the
// audio, the texts, the engine taken out of its cache slot) and hands the engine back with the
// transcript so the caller can return it to the cache.
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/app_error.hpp"
#include "telemetry/telemetry.hpp"

namespace runtime {
class Runtime;
}
namespace whisper::engine {
class WhisperEngine;
}
namespace parakeet::engine {
class ParakeetEngine;
}

namespace hotkeys {

using WhisperEnginePtr = std::shared_ptr<whisper::engine::WhisperEngine>;
using ParakeetEnginePtr = std::shared_ptr<parakeet::engine::ParakeetEngine>;

// What either engine produced, in the pipeline's terms.
struct RawTranscript {
  std::string text;
  double voiced_seconds = 0;
  std::optional<std::string> detected_language;
};

// A failure raised inside a job and caught there, with its message.
struct CaughtPanic {
  std::string message;
};

template <typename Engine>
struct JobSuccess {
  RawTranscript transcript;
  Engine engine;
};

using WhisperOutcome = std::variant<JobSuccess<WhisperEnginePtr>, AppError, CaughtPanic>;
using ParakeetOutcome = std::variant<JobSuccess<ParakeetEnginePtr>, AppError>;

struct WhisperJob {
  std::string model_path;
  bool use_gpu = false;
  std::vector<float> audio;
  std::vector<std::string> vocabulary;
  std::string language;
  WhisperEnginePtr engine;  // null: load one
  telemetry::TelemetryContext telemetry;
  runtime::Runtime* runtime = nullptr;  // for the job's own telemetry
};

struct ParakeetJob {
  std::string model_dir;
  bool use_gpu = false;
  std::vector<float> audio;
  std::string language;
  ParakeetEnginePtr engine;  // null: load one
};

// The three jobs. A future that throws stands for a job that failed outside its catch.
class TranscriptionJobs {
public:
  virtual ~TranscriptionJobs() = default;
  virtual std::future<WhisperOutcome> whisper(WhisperJob job) = 0;
  virtual std::future<WhisperOutcome> cpu_fallback(std::string model_path, std::vector<float> audio,
                                                   std::vector<std::string> vocabulary, std::string language) = 0;
  virtual std::future<ParakeetOutcome> parakeet(ParakeetJob job) = 0;
};

// The message a caught failure carries.
std::string panic_message(std::exception_ptr e);

}  // namespace hotkeys
