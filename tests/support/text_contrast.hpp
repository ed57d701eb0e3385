#pragma once
// How well text stands out from the box it is drawn in, read from a screenshot's pixels: the
// box's most frequent colour is its background, and the pixel whose relative luminance differs
// most from it is the core of the text (the edges of the glyphs are blended into the background).
// The ratio is the one the accessibility guidelines define, from 1 (no contrast) to 21.
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace testing_support {

// 0xRRGGBB colours.
inline double relative_luminance(std::uint32_t rgb) {
  const auto channel = [](std::uint32_t c8) {
    const double c = c8 / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel((rgb >> 16) & 0xff) + 0.7152 * channel((rgb >> 8) & 0xff) + 0.0722 * channel(rgb & 0xff);
}

inline double contrast_ratio(std::uint32_t a, std::uint32_t b) {
  const double la = relative_luminance(a), lb = relative_luminance(b);
  return (std::fmax(la, lb) + 0.05) / (std::fmin(la, lb) + 0.05);
}

struct TextContrast {
  std::uint32_t background = 0;
  std::uint32_t text = 0;
  double ratio = 1.0;
};

// The rectangle (x, y, w, h) of an RGB(A) image with the given row stride and bytes per pixel;
// the caller keeps the rectangle inside the image.
inline TextContrast text_contrast(const unsigned char* pixels, int stride, int channels, int x, int y, int w, int h) {
  const auto at = [&](int px, int py) {
    const unsigned char* p = pixels + py * stride + px * channels;
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
  };
  std::unordered_map<std::uint32_t, int> counts;
  for (int py = y; py < y + h; ++py)
    for (int px = x; px < x + w; ++px) ++counts[at(px, py)];
  TextContrast out;
  int most = 0;
  for (const auto& [colour, n] : counts)
    if (n > most) most = n, out.background = colour;
  out.text = out.background;
  for (const auto& [colour, n] : counts) {
    const double r = contrast_ratio(colour, out.background);
    if (r > out.ratio) out.ratio = r, out.text = colour;
  }
  return out;
}

}  // namespace testing_support
