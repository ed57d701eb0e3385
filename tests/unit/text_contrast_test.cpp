#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/text_contrast.hpp"

using testing_support::contrast_ratio;
using testing_support::text_contrast;

TEST(TextContrast, RatiosOfKnownColourPairs) {
  EXPECT_NEAR(contrast_ratio(0x000000, 0xffffff), 21.0, 1e-9);
  EXPECT_NEAR(contrast_ratio(0xffffff, 0x000000), 21.0, 1e-9);
  EXPECT_NEAR(contrast_ratio(0x3a3a3a, 0x3a3a3a), 1.0, 1e-9);
  // Grey #767676 on white is the lightest grey that passes 4.5:1; #777777 just fails.
  EXPECT_GE(contrast_ratio(0x767676, 0xffffff), 4.5);
  EXPECT_LT(contrast_ratio(0x777777, 0xffffff), 4.5);
}

namespace {

// A 24 x 12 RGBA box of one colour with a glyph-like bar in another, its edges half-blended.
std::vector<unsigned char> box(std::uint32_t background, std::uint32_t text, std::uint32_t blend) {
  std::vector<unsigned char> px(24 * 12 * 4);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 24; ++x) {
      std::uint32_t c = background;
      if (y >= 3 && y < 9 && x >= 4 && x < 18) c = (x == 4 || x == 17) ? blend : text;
      unsigned char* p = &px[(y * 24 + x) * 4];
      p[0] = c >> 16, p[1] = (c >> 8) & 0xff, p[2] = c & 0xff, p[3] = 0xff;
    }
  return px;
}

}  // namespace

TEST(TextContrast, FindsTheBackgroundAndTheTextOfABox) {
  struct Case {
    std::uint32_t background, text, blend;
    double low, high;
  };
  const Case cases[] = {
      // Light page text on a light-grey native control: unreadable.
      {0xe8e8e7, 0xf8fafc, 0xf0f1f1, 1.0, 1.3},
      // The same text on the dark card of the page.
      {0x0b1120, 0xf8fafc, 0x828590, 15.0, 21.0},
      // Dark text on white.
      {0xffffff, 0x0f172a, 0x878b95, 15.0, 21.0},
  };
  for (const auto& c : cases) {
    const auto px = box(c.background, c.text, c.blend);
    const auto r = text_contrast(px.data(), 24 * 4, 4, 0, 0, 24, 12);
    EXPECT_EQ(r.background, c.background);
    EXPECT_EQ(r.text, c.text);
    EXPECT_GE(r.ratio, c.low);
    EXPECT_LE(r.ratio, c.high);
  }
  // Only the given rectangle counts: one that misses the bar sees no text.
  const auto px = box(0xffffff, 0x000000, 0x808080);
  EXPECT_NEAR(text_contrast(px.data(), 24 * 4, 4, 18, 0, 6, 12).ratio, 1.0, 1e-9);
}
