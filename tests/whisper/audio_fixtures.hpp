#pragma once
// Audio the tests feed the engine: a voiced-looking signal well above the silence threshold.
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace testing_support {

inline std::vector<float> tone_with_noise(double seconds, float amplitude = 0.1f, unsigned seed = 7) {
  const std::size_t n = static_cast<std::size_t>(seconds * 16000.0);
  std::vector<float> s(n);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> noise(-0.01f, 0.01f);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / 16000.0;
    s[i] = amplitude * static_cast<float>(std::sin(2 * M_PI * 220 * t) * (0.6 + 0.4 * std::sin(2 * M_PI * 3 * t))) +
           noise(rng);
  }
  return s;
}

}  // namespace testing_support
