/*
 * Implements the window-free pill rules. It reads and writes the stored position record through
 * the strict JSON reader, tests the pill rectangle against monitor areas, computes the default
 * spot, and hit-tests the cursor against the scaled capsule.
 */
#include "pill/pill_rules.hpp"

#include <limits>

#include "json/strict_reader.hpp"

namespace pill {

namespace {

// Accepts only values the strict reader returns as 64-bit integers that fit in int32. For example,
// 2147483648 gives none, and the whole record is then rejected.
std::optional<std::int32_t> read_i32(const json_read::Node& n) {
  auto v = json_read::read_i64(n);
  if (!v || *v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(*v);
}

}  // namespace

std::optional<PillPosition> parse_pill_position(std::string_view text) {
  auto root = json_read::parse(text);
  if (!root) return std::nullopt;
  // The array form must hold exactly two integers, px then py; [1] or [1,2,3] yield none.
  if (root->kind == json_read::Node::Kind::Array) {
    if (root->items.size() != 2) return std::nullopt;
    auto px = read_i32(root->items[0]);
    auto py = read_i32(root->items[1]);
    if (!px || !py) return std::nullopt;
    return PillPosition{*px, *py};
  }
  std::optional<std::int32_t> px, py;
  // Each field is passed with the true flag, and its reader stores the value into px or py by
  // reference. It fails the read with an error when the value is not a 32-bit integer.
  auto field = [](std::string_view name, std::optional<std::int32_t>& out) {
    return json_read::Field{name, true, [&out](const json_read::Node& n) -> std::expected<void, json_read::Error> {
                              out = read_i32(n);
                              if (!out) return std::unexpected(json_read::Error("not a 32-bit integer"));
                              return {};
                            }};
  };
  if (!json_read::read_struct(*root, "PillPosition", {field("px", px), field("py", py)})) return std::nullopt;
  // Checked again after read_struct, so neither value is dereferenced unless it was filled.
  if (!px || !py) return std::nullopt;
  return PillPosition{*px, *py};
}

std::string write_pill_position(const PillPosition& p) {
  return "{\"px\":" + std::to_string(p.px) + ",\"py\":" + std::to_string(p.py) + "}";
}

bool overlaps_any_monitor(const std::vector<MonitorArea>& monitors, std::int32_t px, std::int32_t py) {
  // Widened to 64 bits so y + kPillHeight cannot overflow at the int32 limits. Strict < means
  // touching an edge does not count: a pill at px = 1920 beside a monitor spanning x 0 to 1920
  // does not overlap it.
  const std::int64_t x = px, y = py;
  for (const auto& m : monitors)
    if (m.y < y + kPillHeight && y < m.y + m.height && m.x < x + kPillWidth && x < m.x + m.width) return true;
  return false;
}

LogicalPoint default_pill_position(double primary_height_physical, double scale) {
  // Dividing by scale turns the physical height into logical pixels, then the 80-pixel pill is
  // centred. Height 2160 at scale 2 gives y = (1080 - 80) / 2 = 500, with x = -12.
  return {-12.0, (primary_height_physical / scale - kPillHeight) * 0.5};
}

bool cursor_on_capsule(const PillHitRect& r, double window_x, double window_y, double s, double cx, double cy) {
  // The capsule is in CSS pixels, so each value is multiplied by s before the window's physical
  // corner is added. A window at (0, 400) with s = 2 and the default rect gives left 60, top 416,
  // right 540, bottom 480.
  const double left = window_x + r.x * s;
  const double top = window_y + r.y * s;
  const double right = left + r.w * s;
  const double bottom = top + r.h * s;
  return left <= cx && cx < right && top <= cy && cy < bottom;
}

}  // namespace pill
