/*
 * Scripted desktop parts that tests set up field by field and that record what delivery did to
 * them: windows with a foreground, a clipboard that can fail, and a key injector with set return
 * values. FakeDesktop owns one of each and installs them, together with per-process lookups from
 * its maps, as the process-wide desktop through paste::set_desktop.
 */
#pragma once
// Scripted stand-ins for the desktop: windows, a clipboard and a key injector that record what
// delivery did to them.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "paste/desktop.hpp"

namespace testing_support {

struct FakeWindow {
  std::uint32_t pid = 0;
  std::string cls;
  std::string title;
};

class FakeWindows : public platform::DesktopWindows {
public:
  std::map<platform::WindowId, FakeWindow> windows;
  // Unset means no foreground window.
  std::optional<platform::WindowId> fg;
  // False models an activation that is asked for but leaves the foreground where it was.
  bool activation_moves_focus = true;
  std::vector<platform::WindowId> activated;

  std::optional<platform::WindowId> foreground() override { return fg; }
  bool exists(platform::WindowId w) override { return windows.count(w) > 0; }
  // Unknown windows report pid 0; the exists check keeps operator[] from adding entries to the
  // map.
  std::uint32_t pid_of(platform::WindowId w) override { return exists(w) ? windows[w].pid : 0; }
  std::optional<std::string> class_of(platform::WindowId w) override {
    if (!exists(w)) return std::nullopt;
    return windows[w].cls;
  }
  std::optional<std::string> title_of(platform::WindowId w) override {
    if (!exists(w)) return std::nullopt;
    return windows[w].title;
  }
  void activate(platform::WindowId w) override {
    activated.push_back(w);
    if (activation_moves_focus) fg = w;
  }
};

class FakeClipboard : public platform::Clipboard {
public:
  std::optional<std::string> text;
  bool fail_writes = false;
  // E.g. 1: the first write succeeds and every later one fails; -1 never fails.
  int fail_writes_after = -1;  // writes that succeed before they start failing
  std::vector<std::string> writes;

  std::expected<std::string, std::string> read_text() override {
    if (!text) return std::unexpected(std::string("empty"));
    return *text;
  }
  std::expected<void, std::string> write_text(const std::string& t) override {
    // A failing write is neither recorded nor changes text.
    if (fail_writes || fail_writes_after == 0) return std::unexpected(std::string("clipboard busy"));
    if (fail_writes_after > 0) --fail_writes_after;
    writes.push_back(t);
    text = t;
    return {};
  }
};

class FakeKeys : public platform::KeyInjector {
public:
  // Returned as is by every send_ctrl_v call, whatever the call count.
  int ctrl_v_accepts = 4;
  int ctrl_v_calls = 0;
  std::optional<int> keys_accept;  // all when unset
  std::vector<std::vector<platform::SyntheticKey>> batches;
  int send_ctrl_v() override {
    ++ctrl_v_calls;
    return ctrl_v_accepts;
  }
  int send_keys(const std::vector<platform::SyntheticKey>& k) override {
    batches.push_back(k);
    // When unset, a batch of 3 keys returns 6.
    return keys_accept.value_or(static_cast<int>(k.size() * 2));
  }
  bool modifier_down = false;
  bool modifier_held() override { return modifier_down; }
};

struct FakeDesktop {
  std::shared_ptr<FakeWindows> windows = std::make_shared<FakeWindows>();
  std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
  std::shared_ptr<FakeKeys> keys = std::make_shared<FakeKeys>();
  platform::Elevation self = platform::Elevation::NotElevated;
  std::map<std::uint32_t, platform::Elevation> elevation;
  std::map<std::uint32_t, std::string> exe;
  std::map<std::uint32_t, std::uint64_t> started;

  // Installs these fakes as the process's desktop.
  void install() {
    paste::Desktop d;
    d.windows = windows;
    d.clipboard = clipboard;
    d.keys = keys;
    // The lambdas capture this, so the FakeDesktop must outlive the installed desktop's use.
    d.executable = [this](std::uint32_t pid) -> std::optional<std::filesystem::path> {
      if (!exe.count(pid)) return std::nullopt;
      return std::filesystem::path("/usr/bin") / exe[pid];
    };
    d.start_time = [this](std::uint32_t pid) -> std::optional<std::uint64_t> {
      if (!started.count(pid)) return std::nullopt;
      return started[pid];
    };
    d.elevation = [this](std::uint32_t pid) {
      // Processes with no entry count as not elevated.
      return elevation.count(pid) ? elevation[pid] : platform::Elevation::NotElevated;
    };
    d.self_elevation = [this] { return self; };
    paste::set_desktop(std::move(d));
  }
};

}  // namespace testing_support
