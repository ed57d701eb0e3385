/*
 * Wraps the recogniser for the app. load builds the execution config and, with the GPU on, picks
 * an adapter and installs a session callback, then loads the model folder into a shared
 * ParakeetEngine. transcribe and warmup pass mono samples at 16 kHz through transcribe_samples.
 * Empty or near-silent input gets an empty transcript before any inference runs. Callers receive
 * only the joined text and the audio length, not the token timings.
 */
#include "parakeet/engine.hpp"

#include <chrono>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "logging/logger.hpp"
#include "parakeet-core/transcribe.hpp"
#include "parakeet/dml.hpp"

namespace parakeet::engine {
namespace {

const logging::Target log{"sayloom_lib::parakeet::engine"};

long long millis_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

std::string device_suffix(const std::optional<std::uint32_t>& id) {
  return id ? fmt::format(", device_id={}", *id) : std::string();
}

}  // namespace

// An empty span returns 0 instead of dividing by zero. For example, {0.003, -0.004} gives
// sqrt((9e-6 + 16e-6) / 2) ≈ 0.00354, which is below kSilenceRms.
float root_mean_square(std::span<const float> samples) {
  if (samples.empty()) return 0.0f;
  float sum = 0.0f;
  for (float s : samples) sum += s * s;
  return std::sqrt(sum / static_cast<float>(samples.size()));
}

parakeet_core::ConfigureSessionFn register_execution_providers(std::optional<std::uint32_t> device_id) {
  return [device_id](parakeet_core::ort::SessionOptions& options) -> parakeet_core::InferResult<void> {
    // With no id, device 0 is used.
    const int device = static_cast<int>(device_id.value_or(0));
    // A failure to register DirectML is logged only at debug level. The CPU provider is appended
    // after it in every case, and its result becomes the callback's result.
    if (auto r = options.append_directml_provider(device); !r) {
      log()->debug("[Parakeet][DML] DirectML provider not registered ({}); the CPU provider runs the model",
                   r.error().message());
    }
    return options.append_cpu_provider();
  };
}

Result<std::shared_ptr<ParakeetEngine>> load(const std::string& model_dir, bool use_gpu) {
  log()->info("[Parakeet] Loading model from: {} (variant={}, use_gpu={})", model_dir, kModelVariant, use_gpu);
  const auto start = std::chrono::steady_clock::now();

  parakeet_core::ExecutionConfig config;
  // The config keeps the CPU as its provider even with the GPU on; the GPU path works only through
  // config.configure.
  config.execution_provider = parakeet_core::ExecutionProvider::Cpu;
  config.intra_threads = kIntraThreads;
  config.inter_threads = kInterThreads;
  std::string requested_ep = "Cpu";
  std::optional<std::uint32_t> device_id;

  if (use_gpu) {
    const auto adapters = dml::enumerate_adapters();
    log()->info("[Parakeet][DML] DXGI enumeration: {} adapter(s)", adapters.size());
    for (const auto& a : adapters) {
      log()->info("[Parakeet][DML]   {} → vendor={}", dml::display(a), dml::vendor_name(a.vendor_id));
    }
    // The callback is installed even when no adapter was picked, and in that case it still tries
    // DirectML on device 0.
    device_id = dml::pick_device_id(adapters);
    if (device_id) {
      std::string detail;
      // detail stays empty when an override names an index that is not among the listed adapters.
      for (const auto& a : adapters) {
        if (a.index == *device_id) {
          detail = fmt::format(" ({} / {})", a.name, dml::vendor_name(a.vendor_id));
          break;
        }
      }
      log()->info("[Parakeet][DML] Picked adapter {}{}", *device_id, detail);
    } else {
      log()->warn("[Parakeet][DML] No usable DXGI adapter found — falling through to parakeet-core default (device_id=0)");
    }
    // This records what was requested, whatever the runtime ends up registering.
    requested_ep = "DirectML";
    config.configure = std::make_shared<const parakeet_core::ConfigureSessionFn>(register_execution_providers(device_id));
  }

  auto model = parakeet_core::load_from_dir(model_dir, config);
  if (!model) return fail(AppError::parakeet("Failed to load model: " + model.error().display()));

  log()->info("[Parakeet] Model loaded in {}ms (requested EP: {}{})", millis_since(start), requested_ep,
              device_suffix(device_id));
  return std::make_shared<ParakeetEngine>(std::move(*model), device_id, std::move(requested_ep));
}

Result<ParakeetTranscript> transcribe(const ParakeetEngine& engine, std::span<const float> samples) {
  const auto start = std::chrono::steady_clock::now();
  if (samples.empty()) {
    log()->warn("[Parakeet::transcribe] Empty audio, returning empty string");
    return ParakeetTranscript{};
  }
  // The duration assumes 16000 samples per second, so 24000 samples gives 1.50 s.
  const double duration = static_cast<double>(samples.size()) / 16000.0;
  log()->info("[Pipeline Timing] Audio duration: {} samples = {:.2f}s", samples.size(), duration);
  const float rms = root_mean_square(samples);
  // Silence returns an empty text with audio_seconds at 0, not the measured duration.
  if (rms < kSilenceRms) {
    log()->warn("[Parakeet::transcribe] Audio RMS very low ({:.6f}), treating as silence", rms);
    return ParakeetTranscript{};
  }
  // The span is copied into a vector because transcribe_samples takes its samples by value. A
  // nullopt mode yields the Tokens text.
  auto result = parakeet_core::transcribe_samples(engine.model, std::vector<float>(samples.begin(), samples.end()),
                                                  kSampleRate, 1, std::nullopt);
  if (!result) return fail(AppError::parakeet("Inference failed: " + result.error().display()));
  log()->info("[Parakeet::transcribe] Done in {}ms (audio={:.2f}s, ep={}{})", millis_since(start), duration,
              engine.requested_ep, device_suffix(engine.device_id));
  return ParakeetTranscript{std::move(result->text), duration};
}

void warmup(const ParakeetEngine& engine) {
  log()->info("[Parakeet] Running warmup inference...");
  const auto start = std::chrono::steady_clock::now();
  // This is half a second at 16 kHz of a low sine wave. It goes straight to transcribe_samples, so
  // the empty and silence checks in transcribe do not apply, and a failure is only logged.
  std::vector<float> signal(8000);
  for (std::size_t i = 0; i < signal.size(); ++i) signal[i] = 0.01f * std::sin(0.1f * static_cast<float>(i));
  auto result = parakeet_core::transcribe_samples(engine.model, std::move(signal), kSampleRate, 1, std::nullopt);
  if (!result) {
    log()->warn("[Parakeet] Warmup failed (non-fatal): {}", result.error().display());
    return;
  }
  log()->info("[Parakeet] Warmup complete in {}ms", millis_since(start));
}

}  // namespace parakeet::engine
