#pragma once
// The pill's rules without any window: the stored position record, whether a position lies on a
// monitor, the default position, and whether the cursor is over the capsule.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pill {

// The window's outer top-left corner, physical pixels of the virtual screen.
struct PillPosition {
  std::int32_t px = 0;
  std::int32_t py = 0;
  bool operator==(const PillPosition&) const = default;
};

// A connected monitor's full area in physical pixels.
struct MonitorArea {
  std::int64_t x = 0, y = 0, width = 0, height = 0;
};

// The capsule the pill page reports, in CSS pixels from the page's top-left corner.
struct PillHitRect {
  double x = 30, y = 8, w = 240, h = 32;
  bool operator==(const PillHitRect&) const = default;
};

inline constexpr int kPillWidth = 300;
inline constexpr int kPillHeight = 80;

// "pill-position.json": {"px":…,"py":…} in either key order (other keys ignored, each key once)
// or [px, py]; white space around the value only; each value a signed 32-bit integer.
std::optional<PillPosition> parse_pill_position(std::string_view text);
// Compact, "px" first, no white space, no trailing newline.
std::string write_pill_position(const PillPosition& p);

// True when the 300 x 80 physical rectangle at (px, py) overlaps one of the monitors; touching an
// edge is not overlapping. An empty list gives false.
bool overlaps_any_monitor(const std::vector<MonitorArea>& monitors, std::int32_t px, std::int32_t py);

struct LogicalPoint {
  double x = 0, y = 0;
};
// 12 logical pixels past the left edge, vertically centred on the primary monitor of the given
// physical height and scale factor.
LogicalPoint default_pill_position(double primary_height_physical, double scale);

// True when the cursor (physical) lies inside the capsule of a window whose outer corner is at
// (window_x, window_y) physical, scaled by s; the right and bottom edges are outside.
bool cursor_on_capsule(const PillHitRect& rect, double window_x, double window_y, double s, double cx, double cy);

}  // namespace pill
