#pragma once
// A global-shortcut facility without a desktop: combinations in `held_elsewhere` belong to another
// program; `taken_when_released` are grabbed by another program the moment we let them go.
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/global_shortcuts.hpp"

namespace testing_support {

class FakeShortcuts : public platform::GlobalShortcuts {
public:
  std::set<std::uint32_t> held_elsewhere;
  std::set<std::uint32_t> taken_when_released;
  std::set<std::uint32_t> ours;
  std::vector<std::string> calls;  // "register Ctrl+Alt+1", "unregister …"
  std::function<void(const platform::Shortcut&)> on_register;  // runs inside each registration

  Result<void> install(platform::ShortcutHandler) override { return {}; }
  std::expected<void, std::string> register_shortcut(const platform::Shortcut& s) override {
    calls.push_back("register " + s.canonical_text());
    if (on_register) on_register(s);
    if (held_elsewhere.count(s.id())) return std::unexpected("HotKey already registered: " + s.canonical_text());
    ours.insert(s.id());
    return {};
  }
  std::expected<void, std::string> unregister_shortcut(const platform::Shortcut& s) override {
    calls.push_back("unregister " + s.canonical_text());
    if (!ours.erase(s.id())) return std::unexpected(s.canonical_text() + " is not registered");
    if (taken_when_released.count(s.id())) held_elsewhere.insert(s.id());
    return {};
  }
  bool is_registered(const platform::Shortcut& s) const override { return ours.count(s.id()) > 0; }
};

inline std::uint32_t id_of(const char* text) { return platform::parse_hotkey(text)->id(); }

}  // namespace testing_support
