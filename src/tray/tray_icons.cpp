#include <algorithm>
#include <cmath>

#include "tray/tray.hpp"

namespace tray {

namespace {

struct Rgba {
  double r, g, b, a;
};

// Paints `colour` over the pixel with coverage `alpha` (straight alpha, "over").
void blend(std::uint8_t* px, const Rgba& c, double coverage) {
  const double a = std::clamp(c.a * coverage, 0.0, 1.0);
  if (a <= 0) return;
  const double da = px[3] / 255.0;
  const double out_a = a + da * (1 - a);
  auto channel = [&](int i, double src) {
    const double dst = px[i] / 255.0;
    const double v = (src * a + dst * da * (1 - a)) / out_a;
    px[i] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
  };
  channel(0, c.r);
  channel(1, c.g);
  channel(2, c.b);
  px[3] = static_cast<std::uint8_t>(std::lround(out_a * 255));
}

// Coverage of a disc of radius r at distance d from its centre, with a one-pixel soft edge.
double disc(double d, double r) { return std::clamp(r - d + 0.5, 0.0, 1.0); }

}  // namespace

// The emblem: a violet rounded badge with three white sound bars. The recording disc sits in the
// lower-right quadrant, centred at 400/512 of the size, 188/512 across inside an 18/512 white ring.
TrayImage draw_emblem(int size, bool recording) {
  TrayImage img{size, size, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * 4, 0)};
  const double k = size / 512.0;
  const Rgba violet{0x7C / 255.0, 0x3A / 255.0, 0xED / 255.0, 1};
  const Rgba white{1, 1, 1, 1};
  const Rgba red{0xEF / 255.0, 0x44 / 255.0, 0x44 / 255.0, 1};
  struct Bar {
    double x, half_height;
  };
  const Bar bars[] = {{176, 70}, {256, 130}, {336, 95}};
  const double badge_half = 224 * k, corner = 96 * k, bar_half_w = 26 * k;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      std::uint8_t* px = &img.rgba[(static_cast<std::size_t>(y) * size + x) * 4];
      const double fx = x + 0.5, fy = y + 0.5, c = 256 * k;
      // Rounded square: distance to the inner rectangle, then the corner radius.
      const double qx = std::max(std::abs(fx - c) - (badge_half - corner), 0.0);
      const double qy = std::max(std::abs(fy - c) - (badge_half - corner), 0.0);
      blend(px, violet, disc(std::hypot(qx, qy), corner));
      for (const auto& b : bars) {
        // A bar with round ends: a capsule of half width bar_half_w.
        const double dy = std::max(std::abs(fy - c) - (b.half_height * k - bar_half_w), 0.0);
        blend(px, white, disc(std::hypot(fx - b.x * k, dy), bar_half_w));
      }
      if (recording) {
        const double d = std::hypot(fx - 400 * k, fy - 400 * k);
        blend(px, white, disc(d, (94 + 18) * k));
        blend(px, red, disc(d, 94 * k));
      }
    }
  }
  return img;
}

const TrayImage& tray_image(bool recording) {
  static const TrayImage idle = draw_emblem(512, false);
  static const TrayImage busy = draw_emblem(512, true);
  return recording ? busy : idle;
}

const std::vector<AppIconSize>& app_icon_sizes() {
  static const std::vector<AppIconSize> sizes = {
      {32, "32x32.png"}, {128, "128x128.png"}, {256, "128x128@2x.png"}, {512, "512x512.png"}};
  return sizes;
}

}  // namespace tray
