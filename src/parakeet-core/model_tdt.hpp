#pragma once
// The Parakeet TDT recogniser: model folder checks, vocabulary, the encoder and decoder-joint
// sessions with their settings, the encoder run and greedy token-and-duration decoding.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "parakeet-core/audio.hpp"
#include "parakeet-core/inference_error.hpp"
#include "parakeet-core/ort.hpp"
#include "parakeet-core/vocab.hpp"

namespace parakeet_core {

enum class ExecutionProvider { Cpu, DirectML };

// Receives the session options after the built-in settings; an error fails the session.
using ConfigureSessionFn = std::function<InferResult<void>(ort::SessionOptions&)>;

struct ExecutionConfig {
  ExecutionProvider execution_provider = ExecutionProvider::Cpu;
  std::size_t intra_threads = 4;
  std::size_t inter_threads = 1;
  std::shared_ptr<const ConfigureSessionFn> configure;
};

// ONNX Runtime's level 3: basic, extended and layout optimisations.
inline constexpr int kGraphOptimizationLevel = ort::c::kEnableLayout;

struct TdtModel {
  ort::Session encoder;
  ort::Session decoder_joint;
  std::size_t vocab_size = 0;
};

struct ParakeetTdt {
  TdtModel model;
  TokenVocab vocab;
  PreprocessorConfig preprocessor;
};

InferResult<ParakeetTdt> load_from_dir(const std::filesystem::path& directory,
                                       std::optional<ExecutionConfig> config = std::nullopt);
InferResult<TdtModel> load_tdt_model(const std::filesystem::path& directory, const ExecutionConfig& config,
                                     std::size_t vocab_size);
InferResult<std::filesystem::path> find_encoder_file(const std::filesystem::path& directory);
InferResult<std::filesystem::path> find_decoder_joint_file(const std::filesystem::path& directory);
InferResult<void> apply_execution_config(const ExecutionConfig& config, ort::SessionOptions& options);

struct DecodedTokens {
  std::vector<std::size_t> tokens;
  std::vector<std::size_t> frames;
  std::vector<std::size_t> durations;
};

// features: [frames, n_mels].
InferResult<DecodedTokens> encode_and_decode(const TdtModel& model, Matrix features);

// The best index: ties and NaN go to the later value. Empty input gives 0.
std::size_t argmax(std::span<const float> values);

}  // namespace parakeet_core
