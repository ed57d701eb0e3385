#pragma once
// Delivery of a finished dictation into the window that had the focus when the recording began:
// clipboard paste (Ctrl+V) with the user's previous clipboard text put back, or typed keys for
// webview-like targets. Every path that does not complete leaves the text on the clipboard.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "core/app_error.hpp"
#include "platform/desktop_windows.hpp"
#include "shell/shell.hpp"

namespace paste {

struct PasteReport {
  std::optional<std::string> app;    // executable file name of the target process
  std::optional<std::string> class_;  // window class of the target window
  bool blocked = false;               // the target runs with more rights than we do
  bool target_gone = false;           // the target window is gone or was recycled
};

// "blocked", "target_gone" or "completed".
std::string outcome_of(const PasteReport& r);

Result<PasteReport> paste_text(const shell::AppHandle& app, const std::string& text);
Result<void> set_clipboard_text(const shell::AppHandle& app, const std::string& text);
// True: go on and inject. False: the target is gone or was recycled.
bool restore_target_window(const shell::AppHandle& app);
std::pair<std::optional<std::string>, std::optional<std::string>> target_window_info(const shell::AppHandle& app);
// The target window's title when delivery must be blocked for elevation, else absent.
std::optional<std::string> target_elevation(const shell::AppHandle& app);
std::string describe_window(std::optional<platform::WindowId> w);

// The class of the shell's own top-level windows.
inline constexpr const char* kShellWindowClass = shell::kWindowClass;

// Whether the target looks like an embedded-browser application, which gets typed keys.
bool prefers_type_out(const shell::AppHandle& app);
// The pure rule behind prefers_type_out; `chromium_engine`: the target's executable has a
// Chromium engine's files beside it.
bool prefers_type_out_for(const std::optional<std::string>& window_class, const std::optional<std::string>& exe,
                          bool chromium_engine = false);
bool chromium_engine_beside(const std::filesystem::path& executable);
Result<PasteReport> type_out_text(const shell::AppHandle& app, const std::string& text);

}  // namespace paste
