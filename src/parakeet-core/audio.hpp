#pragma once
// Normalised log-mel features for the encoder: pre-emphasis, centred STFT power with a Hann window,
// a Slaney-scale filterbank, natural log and per-bin normalisation over the utterance.
#include <cstdint>
#include <string>
#include <vector>

#include "parakeet-core/inference_error.hpp"

namespace parakeet_core {

struct PreprocessorConfig {
  std::string feature_extractor_type = "ParakeetFeatureExtractor";
  std::string processor_class = "ParakeetProcessor";
  std::size_t n_mels = 128;
  std::size_t hop_length = 160;
  std::size_t n_fft = 512;
  std::size_t sampling_rate = 16000;
  std::size_t win_length = 400;
  float preemphasis = 0.97f;
  std::string padding_side = "right";
  float padding_value = 0.0f;
  bool return_attention_mask = true;
};

// A row-major matrix of 32-bit floats.
struct Matrix {
  std::size_t rows = 0, cols = 0;
  std::vector<float> data;
  float at(std::size_t r, std::size_t c) const { return data[r * cols + c]; }
  float& at(std::size_t r, std::size_t c) { return data[r * cols + c]; }
};

// [frames, n_mels].
InferResult<Matrix> extract_features(std::vector<float> samples, std::uint32_t sample_rate, std::uint16_t channels,
                                     const PreprocessorConfig& config);

std::vector<float> downmix_to_mono(const std::vector<float>& samples, std::uint16_t channels);
std::vector<float> apply_preemphasis(const std::vector<float>& samples, float coefficient);
// [n_fft / 2 + 1, frames].
InferResult<Matrix> stft_power(const std::vector<float>& samples, std::size_t n_fft, std::size_t hop_length,
                               std::size_t win_length);
// [n_mels, n_fft / 2 + 1].
Matrix mel_filterbank(std::size_t n_fft, std::size_t n_mels, std::size_t sample_rate);

double hz_to_mel(double hz);
double mel_to_hz(double mel);

}  // namespace parakeet_core
