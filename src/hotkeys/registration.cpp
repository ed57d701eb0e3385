#include "hotkeys/registration.hpp"

#include <map>

#include <fmt/format.h>

#include "logging/logger.hpp"
#include "telemetry/telemetry.hpp"

namespace hotkeys {

namespace {
const logging::Target log{"sayloom_lib::hotkeys"};

// The main hotkey could not be put in place: the user learns why and picks another in the pages.
void report_main_hotkey_failure(const shell::AppHandle& app, const std::string& hotkey, const std::string& error) {
  log()->error("Failed to register hotkey {} (already in use by another app?): {}. App will start without hotkey.",
               hotkey, error);
  app.emit("hotkey-registration-failed", nlohmann::json{{"hotkey", hotkey}, {"error", error}});
  app.state().hotkey_failure.set(hotkey);
  telemetry::send_event(app, telemetry::new_session_id(), "hotkey_registration_failed", "failed",
                        fmt::format("hotkey={}, error={}", hotkey, error));
}
}  // namespace

Result<void> setup_global_hotkeys(const shell::AppHandle& app) {
  auto facility = platform::global_shortcuts();
  if (auto r = facility->install([app](std::uint32_t id, platform::ShortcutState state) {
        on_shortcut_event(app, id, state);
      });
      !r)
    return r;

  const std::string hotkey = app.state().settings.with([](const settings::AppSettings& s) { return s.hotkey; });
  auto parsed = platform::parse_hotkey(hotkey);
  if (!parsed) {
    // A stored text that no longer parses must not end every start: treat it like a held hotkey.
    report_main_hotkey_failure(app, hotkey, parsed.error().debug());
  } else if (auto r = facility->register_shortcut(*parsed); !r) {
    report_main_hotkey_failure(app, hotkey, r.error());
  } else {
    log()->info("Global hotkey {} registered", hotkey);
  }

  register_mode_hotkeys(app);
  return {};
}

void register_mode_hotkeys(const shell::AppHandle& app) {
  auto facility = platform::global_shortcuts();
  const auto entries = app.state().settings.with([](const settings::AppSettings& s) { return s.mode_hotkeys; });
  // The map stays locked for the whole rebuild, so a press looking up its shortcut meanwhile waits
  // and then sees the complete new map, never a partly built one.
  app.state().registered_mode_hotkeys.with([&](std::map<std::uint32_t, std::string>& map) {
    map.clear();
    for (const auto& [mode_id, text] : entries) {
      auto parsed = platform::parse_hotkey(text);
      if (!parsed) {
        log()->error("Skipping invalid mode hotkey {} for mode {}: {}", text, mode_id, parsed.error().debug());
        continue;
      }
      if (auto r = facility->register_shortcut(*parsed); !r) {
        log()->error("Failed to register mode hotkey {} for mode {} (already in use?): {}", text, mode_id, r.error());
        continue;
      }
      map[parsed->id()] = mode_id;
      log()->info("Mode hotkey {} -> {} registered", text, mode_id);
    }
  });
}

}  // namespace hotkeys
