#pragma once
// The Whisper engine: a loaded whisper.cpp model (CPU, or GPU through the Vulkan backend) that turns
// 16 kHz mono float audio into cleaned text. It keeps no state between calls: each transcription
// creates its own whisper.cpp state on the shared, read-only context and frees it at the end.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/app_error.hpp"

struct whisper_context;
namespace asio {
class thread_pool;
}

namespace whisper::engine {

inline constexpr int kSampleRate = 16000;
inline constexpr float kSilenceRms = 0.005f;
inline constexpr const char* kDefaultEnglishPrompt =
    "Hello, welcome. This is a clear, well-punctuated transcription with proper capitalization and grammar.";

class WhisperEngine {
public:
  WhisperEngine(std::string backend, bool use_gpu, std::shared_ptr<whisper_context> context);
  ~WhisperEngine();
  WhisperEngine(const WhisperEngine&) = delete;
  WhisperEngine& operator=(const WhisperEngine&) = delete;

  const std::string backend;  // "Vulkan" when GPU use was requested at load, else "CPU"
  const bool use_gpu;
  const bool flash_attn = false;
  const std::shared_ptr<whisper_context> context;

  // Runs whisper.cpp's work for this engine (state, full run, segments) and returns when it is
  // done, rethrowing what it threw. The work always runs on one long-lived thread of the engine,
  // started at the first call: glibc keeps the high-water mark of each thread's malloc arena, so
  // states built on whichever pool thread a caller runs on would each leave a state's worth of
  // memory behind, once per pool thread.
  void run_on_decode_thread(const std::function<void()>& work) const;

private:
  mutable std::once_flag decode_thread_started_;
  mutable std::unique_ptr<asio::thread_pool> decode_thread_;  // joined before the context goes
};

struct WhisperTranscript {
  std::string text;
  double voiced_seconds = 0.0;
  std::optional<std::string> detected_language;
  bool operator==(const WhisperTranscript&) const = default;
};

// Loads a model file; the context is freed when the last holder of the engine drops it.
Result<std::shared_ptr<WhisperEngine>> load(const std::string& model_path, bool use_gpu);

Result<WhisperTranscript> transcribe(const WhisperEngine& engine, std::span<const float> samples,
                                     const std::string& language);
// The dictionary vocabulary as initial prompt; with no terms it is exactly transcribe.
Result<WhisperTranscript> transcribe_with_vocab(const WhisperEngine& engine, std::span<const float> samples,
                                                const std::vector<std::string>& vocabulary,
                                                const std::string& language);
// The running hypothesis of live typing: no logs, no statistics.
// Without a prompt, English gets the built-in example sentence.
Result<std::string> transcribe_live(const WhisperEngine& engine, std::span<const float> samples,
                                    const std::string& language,
                                    const std::optional<std::string>& prompt = std::nullopt);
// One throw-away GPU inference so the Vulkan shaders are ready before the first dictation.
void warmup(const WhisperEngine& engine);

// --- rules, pure and tested on their own ---

// Logical processors available to this process, or none when the system cannot tell.
std::optional<unsigned> available_cores();
// GPU: min(cores, 4); CPU: min(max(cores - 2, 1), 8); 4 cores assumed when unknown.
int thread_count(std::optional<unsigned> cores, bool use_gpu);
// Root mean square accumulated in 32-bit floats.
float rms(std::span<const float> samples);
bool is_silence(float rms_value);
// The initial prompt: for transcribe (vocabulary null or empty) the English default for "en";
// otherwise the vocabulary terms, inside the English template for "en". None when empty.
std::optional<std::string> initial_prompt(const std::string& language, const std::vector<std::string>* vocabulary);
// The detail text for a non-zero status of whisper_full.
std::string full_run_detail(int status);
// The warm-up signal: 8000 samples of 0.01 * sin(0.1 * i).
std::vector<float> warmup_signal();

}  // namespace whisper::engine
