#pragma once
// The onboarding microphone test: stops the recording the page started, transcribes it once with
// the engine of the current settings and reports what was heard with the capture's measurements.
// No replacements, post-processing, paste, timings or telemetry.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_error.hpp"
#include "shell/shell.hpp"

namespace parakeet::engine {
class ParakeetEngine;
}

namespace hotkeys {

struct TestTranscriptionResult {
  std::string text;
  bool audio_captured = false;
  float rms = 0.0f;
  double audio_seconds = 0.0;
};
void to_json(nlohmann::ordered_json& j, const TestTranscriptionResult& r);

inline constexpr const char* kMicTestCrashText =
    "Transcription crashed during the mic test. Please try again — if it keeps happening, restart Sayloom or "
    "disable GPU acceleration in Settings.";

// The command body of "run_test_transcription".
Result<TestTranscriptionResult> run_test_transcription(const shell::AppHandle& app);

// The blocking jobs: a fresh Whisper engine (the cached one is left alone), or the Parakeet engine
// handed over from the cache (loaded when none), dropped afterwards.
Result<std::string> mic_test_transcribe_blocking(std::string model_path, bool use_gpu, std::vector<float> samples,
                                                 std::string language);
Result<std::string> mic_test_parakeet_blocking(std::string model_dir,
                                               std::shared_ptr<parakeet::engine::ParakeetEngine> engine,
                                               std::vector<float> samples, std::string language, bool use_gpu);

}  // namespace hotkeys
