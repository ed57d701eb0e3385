/*
 * Changes the global dictation hotkey and the per-mode hotkeys while keeping system registrations
 * and saved settings in step. Each setter parses the text first, releases the old combination,
 * registers the new one, and only then writes settings and saves. If registration fails, it tries
 * to register the previous combination again. registered_mode_hotkeys maps a combination's id to
 * its mode, and conflicts are found by comparing parsed ids, not text.
 */
#include "settings_actions/hotkey_settings.hpp"

#include <fmt/format.h>

#include "platform/global_shortcuts.hpp"
#include "settings_actions/setter.hpp"
#include "telemetry/telemetry.hpp"
#include "tray/tray.hpp"

namespace settings {

using platform::parse_hotkey;

std::string get_hotkey(const shell::AppHandle& app) {
  return app.state().settings.with([](const AppSettings& s) { return s.hotkey; });
}

std::optional<std::string> get_hotkey_failure(const shell::AppHandle& app) { return app.state().hotkey_failure.get(); }

std::map<std::string, std::string> get_mode_hotkeys(const shell::AppHandle& app) {
  return app.state().settings.with([](const AppSettings& s) { return s.mode_hotkeys; });
}

Result<void> set_hotkey(const shell::AppHandle& app, const std::string& hotkey) {
  auto facility = platform::global_shortcuts();
  auto next = parse_hotkey(hotkey);
  // An unparsable text fails before any registration is touched.
  if (!next) return fail(AppError::hotkey(fmt::format("Invalid hotkey '{}': {}", hotkey, next.error().debug())));
  const std::string old_text = get_hotkey(app);
  // A stored text that no longer parses was never registered (start-up reported it as failed):
  // there is nothing to release or put back, and the new combination replaces it.
  auto old = parse_hotkey(old_text);

  if (old) {
    // A failure to release the old combination is only logged; the new one is still tried.
    if (auto r = facility->unregister_shortcut(*old); !r)
      settings_log()->warn("[Settings] Could not unregister old hotkey '{}': {} (continuing anyway)", old_text, r.error());
  }

  if (auto r = facility->register_shortcut(*next); !r) {
    std::string suffix;
    // Without a start-up failure the old combination was ours until just now: put it back, and
    // only claim so when that really worked.
    if (old && !app.state().hotkey_failure.get()) {
      if (facility->register_shortcut(*old)) suffix = ". Old hotkey restored.";
      else suffix = ". The old hotkey could not be restored.";
    }
    return fail(AppError::hotkey(fmt::format("Failed to register '{}': {}{}", hotkey, r.error(), suffix)));
  }

  // Settings change only after the new combination has been registered.
  app.state().settings.with([&](AppSettings& s) { s.hotkey = hotkey; });
  if (auto r = save_settings(app); !r) return r;
  settings_log()->info("[Settings] Hotkey changed from '{}' to '{}'", old_text, hotkey);
  tray::follow_hotkey(app);
  // take clears the recorded start-up failure, so the recovery event is sent only once.
  if (auto failed = app.state().hotkey_failure.take()) {
    telemetry::send_event(app, telemetry::new_session_id(), "hotkey_registration_recovered", "completed",
                          fmt::format("from={}, to={}", *failed, hotkey));
  }
  return {};
}

std::expected<bool, std::string> probe_hotkey(const shell::AppHandle&, const std::string& hotkey) {
  auto facility = platform::global_shortcuts();
  auto s = parse_hotkey(hotkey);
  if (!s) return std::unexpected(s.error().debug());
  // A combination already registered with the facility counts as usable without registering it
  // again.
  if (facility->is_registered(*s)) return true;
  // Otherwise it is usable only if registering succeeds, and the trial registration is then
  // released so probing leaves nothing bound.
  if (!facility->register_shortcut(*s)) return false;
  (void)facility->unregister_shortcut(*s);
  return true;
}

Result<void> set_mode_hotkey(const shell::AppHandle& app, const std::string& mode_id,
                             const std::optional<std::string>& hotkey) {
  if (mode_id == "none")
    return fail(AppError::settings("The None mode uses the primary hotkey — set it in the Hotkey section."));
  auto facility = platform::global_shortcuts();
  auto& st = app.state();
  const std::optional<std::string> previous = st.settings.with([&](const AppSettings& s) -> std::optional<std::string> {
    auto it = s.mode_hotkeys.find(mode_id);
    if (it == s.mode_hotkeys.end()) return std::nullopt;
    return it->second;
  });
  // Holds an error when there is no previous binding or its text no longer parses; drop_previous
  // then does nothing.
  const auto previous_combo = previous ? parse_hotkey(*previous) : std::unexpected(platform::HotkeyParseError{});
  auto drop_previous = [&] {
    if (!previous || !previous_combo) return;
    (void)facility->unregister_shortcut(*previous_combo);
    st.registered_mode_hotkeys.with([&](auto& m) { m.erase(previous_combo->id()); });
  };

  // No hotkey clears the mode's binding and its saved entry.
  if (!hotkey) {
    drop_previous();
    st.settings.with([&](AppSettings& s) { s.mode_hotkeys.erase(mode_id); });
    if (auto r = save_settings(app); !r) return r;
    settings_log()->info("[Settings] Mode hotkey for {} cleared", mode_id);
    return {};
  }

  auto next = parse_hotkey(*hotkey);
  if (!next) return fail(AppError::hotkey(fmt::format("Invalid hotkey '{}': {}", *hotkey, next.error().debug())));
  const std::uint32_t id = next->id();
  // Because ids are compared, two texts for the same combination conflict. The mode's own entry is
  // skipped, so binding it again to its current combination is allowed.
  const std::optional<AppError> conflict = st.settings.with([&](const AppSettings& s) -> std::optional<AppError> {
    if (auto main = parse_hotkey(s.hotkey); main && main->id() == id)
      return AppError::hotkey("That combo is already your main dictation hotkey.");
    for (const auto& [other_mode, text] : s.mode_hotkeys) {
      if (other_mode == mode_id) continue;
      auto other = parse_hotkey(text);
      if (other && other->id() == id)
        return AppError::hotkey(fmt::format("That combo is already assigned to another mode ({}).", other_mode));
    }
    return std::nullopt;
  });
  if (conflict) return fail(*conflict);

  // The previous binding is released before registering, so the mode does not keep its old
  // combination registered alongside the new one.
  drop_previous();
  if (auto r = facility->register_shortcut(*next); !r) {
    bool restored = false;
    // Settings still hold the previous text, so a successful re-registration puts the id map back
    // as it was.
    if (previous && previous_combo && facility->register_shortcut(*previous_combo)) {
      st.registered_mode_hotkeys.with([&](auto& m) { m[previous_combo->id()] = mode_id; });
      restored = true;
    }
    // Only a restore that really happened is reported as one.
    return fail(AppError::hotkey(fmt::format("Failed to register '{}': {}{}", *hotkey, r.error(),
                                             restored ? ". Previous binding restored." : "")));
  }
  // The id map is updated first, then settings, then the save; a failed save leaves the new
  // registration in place.
  st.registered_mode_hotkeys.with([&](auto& m) { m[id] = mode_id; });
  st.settings.with([&](AppSettings& s) { s.mode_hotkeys[mode_id] = *hotkey; });
  if (auto r = save_settings(app); !r) return r;
  settings_log()->info("[Settings] Mode hotkey for {} set to {}", mode_id, *hotkey);
  return {};
}

}  // namespace settings
