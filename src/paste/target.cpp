// The saved target window: its facts, its elevation, and bringing it back to the front.
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "logging/logger.hpp"
#include "paste/desktop.hpp"
#include "paste/paste.hpp"

namespace paste {

namespace {
const logging::Target log{"sayloom_lib::paste"};

std::optional<std::string> exe_name(const Desktop& d, std::uint32_t pid) {
  auto path = d.executable(pid);
  if (!path || path->filename().empty()) return std::nullopt;
  return path->filename().string();
}
}  // namespace

std::string outcome_of(const PasteReport& r) {
  if (r.blocked) return "blocked";
  if (r.target_gone) return "target_gone";
  return "completed";
}

Result<void> set_clipboard_text(const shell::AppHandle&, const std::string& text) {
  auto d = desktop();
  if (!d->clipboard) return fail(AppError::paste("Failed to set clipboard: no clipboard is available"));
  if (auto r = d->clipboard->write_text(text); !r) return fail(AppError::paste("Failed to set clipboard: " + r.error()));
  return {};
}

std::pair<std::optional<std::string>, std::optional<std::string>> target_window_info(const shell::AppHandle& app) {
  auto d = desktop();
  const auto hwnd = app.state().target_hwnd.get();
  const auto pid = app.state().target_pid.get();
  std::optional<std::string> cls;
  if (hwnd && d->windows) cls = d->windows->class_of(*hwnd);
  std::optional<std::string> exe;
  if (pid) exe = exe_name(*d, *pid);
  return {exe, cls};
}

std::string describe_window(std::optional<platform::WindowId> w) {
  if (!w || *w == 0) return "hwnd=0 (none)";
  auto d = desktop();
  const auto cls = d->windows ? d->windows->class_of(*w) : std::nullopt;
  const std::uint32_t pid = d->windows ? d->windows->pid_of(*w) : 0;
  const auto exe = pid ? exe_name(*d, pid) : std::nullopt;
  return fmt::format("hwnd=0x{:x} class=\"{}\" pid={} exe={}", static_cast<std::uintptr_t>(*w), cls.value_or("?"), pid,
                     exe.value_or("?"));
}

std::optional<std::string> target_elevation(const shell::AppHandle& app) {
  const auto pid = app.state().target_pid.get();
  const auto hwnd = app.state().target_hwnd.get();
  if (!pid || !hwnd) return std::nullopt;
  auto d = desktop();
  const auto self = d->self_elevation();
  const auto target = d->elevation(*pid);
  // A target whose rights cannot be read is not blocked.
  if (target == platform::Elevation::Undetermined) return std::nullopt;
  const bool blocked = target == platform::Elevation::Elevated && self != platform::Elevation::Elevated;
  if (!blocked) return std::nullopt;
  return d->windows ? d->windows->title_of(*hwnd).value_or("") : std::string();
}

bool restore_target_window(const shell::AppHandle& app) {
  const auto hwnd = app.state().target_hwnd.get();
  const auto pid = app.state().target_pid.get();
  const auto started = app.state().target_process_started.get();
  auto d = desktop();
  if (!hwnd) {
    log()->warn("No target window HWND saved");
    return true;
  }
  if (!d->windows || !d->windows->exists(*hwnd)) {
    log()->warn("Target window HWND is no longer valid — aborting injection (text stays on clipboard)");
    return false;
  }
  if (pid) {
    const std::uint32_t current = d->windows->pid_of(*hwnd);
    if (current != 0 && current != *pid) {
      log()->warn("Target window PID changed ({} → {}); window was recycled. Aborting injection to avoid pasting "
                  "into the wrong app.",
                  *pid, current);
      return false;
    }
    // The same process id with another start time is a new process behind a reused id.
    if (started) {
      const auto now_started = d->start_time(*pid);
      if (now_started && *now_started != *started) {
        log()->warn("Target window PID changed ({} → {}); window was recycled. Aborting injection to avoid pasting "
                    "into the wrong app.",
                    *pid, *pid);
        return false;
      }
    }
  }
  d->windows->activate(*hwnd);
  const auto begin = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - begin < std::chrono::milliseconds(120)) {
    if (d->windows->foreground() == hwnd) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  std::string hotkey = app.state().settings.with([](const settings::AppSettings& s) { return s.hotkey; });
  std::transform(hotkey.begin(), hotkey.end(), hotkey.begin(), [](unsigned char c) { return std::tolower(c); });
  if (hotkey.find("alt") == std::string::npos) std::this_thread::sleep_for(std::chrono::milliseconds(15));
  log()->info("Restored target window");
  return true;
}

}  // namespace paste
