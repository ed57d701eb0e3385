/*
 * Tests the pure rules for the floating pill: reading and writing its saved position, checking
 * whether a saved position still lies on a monitor, choosing a default position from the screen
 * height and scale, and deciding whether a cursor is on the visible capsule inside the larger
 * transparent window. All of these are plain functions of their arguments, so the tables drive
 * them directly.
 */
#include <gtest/gtest.h>

#include <limits>

#include "pill/pill_rules.hpp"

using pill::PillPosition;

TEST(PillPositionFile, ReadsEveryAcceptedFormAndRefusesTheRest) {
  struct Case {
    const char* text;
    std::optional<PillPosition> want;
  };
  // Two forms are accepted: an object with integer px and py in any order, extra keys allowed, and
  // a two-element array. Surrounding whitespace is allowed. Values must fit in int; duplicate
  // keys, trailing text, fractions, strings, a missing key, a wrong length, empty text and null
  // are all refused.
  const Case cases[] = {
      {R"({"px":120,"py":-40})", PillPosition{120, -40}},
      {R"({"py":7,"px":3})", PillPosition{3, 7}},
      {R"(  {"px":1,"extra":[1,2],"py":2}  )", PillPosition{1, 2}},
      {"[5, 6]", PillPosition{5, 6}},
      {"\n[-2147483648,2147483647]\n", PillPosition{std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}},
      {R"({"px":2147483648,"py":0})", std::nullopt},
      {"[-2147483649,0]", std::nullopt},
      {R"({"px":1})", std::nullopt},
      {R"({"px":1,"py":2,"px":3})", std::nullopt},
      {R"({"px":1,"py":2} x)", std::nullopt},
      {R"({"px":1.5,"py":2})", std::nullopt},
      {R"({"px":"1","py":2})", std::nullopt},
      {"[1]", std::nullopt},
      {"[1,2,3]", std::nullopt},
      {"", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(pill::parse_pill_position(c.text), c.want) << c.text;
}

TEST(PillPositionFile, IsWrittenCompactlyPxFirst) {
  // No spaces and px first; the round trip shows the written form parses back to the same point.
  EXPECT_EQ(pill::write_pill_position({-12, 460}), R"({"px":-12,"py":460})");
  EXPECT_EQ(pill::parse_pill_position(pill::write_pill_position({77, -3})), (PillPosition{77, -3}));
}

TEST(PillMonitorTest, OverlapByOnePixelCountsTouchingDoesNot) {
  const std::vector<pill::MonitorArea> monitors = {{0, 0, 1600, 1000}, {1600, 0, 1280, 1024}};
  struct Case {
    std::int32_t px, py;
    bool on;
  };
  // The edges imply a 300 x 80 pill spanning [px, px+300) by [py, py+80): at px = -299 one column
  // lies inside the first monitor, while at -300 it only touches it. At (1300, 1024) the pill lies
  // below the first monitor and left of the second. The int32 extremes must not wrap around into a
  // match.
  const Case cases[] = {
      {100, 100, true},
      {-299, 0, true},    // one pixel column inside the left edge
      {-300, 0, false},   // touches the left edge only
      {0, -79, true},
      {0, -80, false},
      {1599, 999, true},  // one pixel at the bottom-right corner
      {1600, 1000, true},  // the taller second monitor
      {1600, 1024, false},
      {1300, 1024, false},  // under both
      {2879, 1023, true},  // on the second monitor
      {2880, 0, false},
      {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max(), false},
      {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(pill::overlaps_any_monitor(monitors, c.px, c.py), c.on) << c.px << "," << c.py;
  EXPECT_FALSE(pill::overlaps_any_monitor({}, 0, 0));
}

TEST(PillDefaultPosition, TwelvePixelsPastTheLeftEdgeAndCentred) {
  struct Case {
    double height, scale, x, y;
  };
  // y is the logical height (height / scale) halved, minus 40: 1080 / 1.0 and 1620 / 1.5 both give
  // 540 - 40 = 500, 1000 gives 460, and 2160 / 2.0 gives 500 again.
  const Case cases[] = {{1080, 1.0, -12, 500}, {1620, 1.5, -12, 500}, {1000, 1.0, -12, 460}, {2160, 2.0, -12, 500}};
  for (const auto& c : cases) {
    const auto p = pill::default_pill_position(c.height, c.scale);
    EXPECT_DOUBLE_EQ(p.x, c.x) << c.height << "@" << c.scale;
    EXPECT_DOUBLE_EQ(p.y, c.y) << c.height << "@" << c.scale;
  }
}

TEST(PillHitTest, CapsuleTakesClicksWithHalfOpenEdgesAtEachScale) {
  const pill::PillHitRect initial;  // (30, 8) 240 x 32 until the page reports
  struct Case {
    pill::PillHitRect rect;
    double scale, cx, cy;
    bool inside;
  };
  const double wx = 100, wy = 200;  // the window's outer corner, physical
  // The rectangle is in logical pixels from the window corner and is multiplied by scale, so at
  // 1.5 the initial capsule spans x 45 to 405 and y 12 to 60. Left and top edges are inside, right
  // and bottom edges are outside. A zero or negative width or a zero height never takes a click.
  const Case cases[] = {
      {initial, 1.0, wx + 30, wy + 8, true},
      {initial, 1.0, wx + 29.9, wy + 8, false},
      {initial, 1.0, wx + 269.9, wy + 39.9, true},
      {initial, 1.0, wx + 270, wy + 20, false},  // right edge is outside
      {initial, 1.0, wx + 100, wy + 40, false},  // bottom edge is outside
      {initial, 1.0, wx + 150, wy + 60, false},  // the transparent rest of the window
      {initial, 1.5, wx + 45, wy + 12, true},
      {initial, 1.5, wx + 404.9, wy + 59.9, true},
      {initial, 1.5, wx + 405, wy + 30, false},
      {initial, 1.5, wx + 300, wy + 60, false},
      {initial, 1.5, wx + 44.9, wy + 30, false},
      {{80, 8, 0, 32}, 1.0, wx + 80, wy + 10, false},  // zero width never takes clicks
      {{80, 8, -5, 32}, 1.0, wx + 78, wy + 10, false},
      {{80, 8, 140, 0}, 1.0, wx + 90, wy + 8, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pill::cursor_on_capsule(c.rect, wx, wy, c.scale, c.cx, c.cy), c.inside)
        << c.cx - wx << "," << c.cy - wy << " @" << c.scale << " w=" << c.rect.w;
}
