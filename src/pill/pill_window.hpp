#pragma once
// The pill overlay window ("pill", "pill.html"): creation at its stored or default position, the
// guard that keeps it on screen and on top, its visibility, its click-through and its menu.
#include <filesystem>
#include <optional>

#include "core/app_error.hpp"
#include "pill/pill_rules.hpp"
#include "shell/shell.hpp"

namespace pill {
Result<void> create_pill_window(const shell::AppHandle& app);
// Re-asserts the pill (topmost, on screen, shown unless it hides while idle).
void guard_pill_window(const shell::AppHandle& app);
void set_pill_visible(const shell::AppHandle& app, bool visible);
// Stores the capsule the page reports, unchecked.
void set_pill_hit_rect(double x, double y, double w, double h);
PillHitRect pill_hit_rect();
// The command "pill_context_menu".
void pill_context_menu(const shell::AppHandle& app);

// "pill-position.json" in the data folder (created when missing); none without one.
std::optional<std::filesystem::path> pill_position_path();
Result<void> save_pill_position(const PillPosition& p);
// True when the pill at (px, py) lies on a monitor; also when the monitors cannot be listed.
bool is_on_any_monitor(std::int32_t px, std::int32_t py);
void reset_pill_position();
}  // namespace pill
