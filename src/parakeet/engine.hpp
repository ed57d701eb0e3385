#pragma once
// The Parakeet engine: parakeet-core's recogniser loaded from the model folder, on the CPU or
// (where the runtime has it) DirectML, with the same silence rule as the Whisper engine.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/app_error.hpp"
#include "parakeet-core/model_tdt.hpp"

namespace parakeet::engine {

inline constexpr const char* kModelVariant = "parakeet-tdt-0.6b-v3-int8";
inline constexpr std::uint32_t kSampleRate = 16000;
inline constexpr float kSilenceRms = 0.005f;
inline constexpr std::size_t kIntraThreads = 4;
inline constexpr std::size_t kInterThreads = 1;

class ParakeetEngine {
public:
  ParakeetEngine(parakeet_core::ParakeetTdt model, std::optional<std::uint32_t> device_id, std::string requested_ep)
      : model(std::move(model)), device_id(device_id), requested_ep(std::move(requested_ep)) {}

  parakeet_core::ParakeetTdt model;
  std::optional<std::uint32_t> device_id;
  std::string requested_ep;  // "DirectML" or "Cpu": what was asked for, not what the runtime chose
};

struct ParakeetTranscript {
  std::string text;
  double audio_seconds = 0.0;
  bool operator==(const ParakeetTranscript&) const = default;
};

Result<std::shared_ptr<ParakeetEngine>> load(const std::string& model_dir, bool use_gpu);
Result<ParakeetTranscript> transcribe(const ParakeetEngine& engine, std::span<const float> samples);
void warmup(const ParakeetEngine& engine);

// The session callback used with GPU on: DirectML on the adapter (default device 0), ignored when it
// cannot be registered, then the CPU provider, whose failure is an error.
parakeet_core::ConfigureSessionFn register_execution_providers(std::optional<std::uint32_t> device_id);

// Root mean square in 32-bit floats.
float root_mean_square(std::span<const float> samples);

}  // namespace parakeet::engine
