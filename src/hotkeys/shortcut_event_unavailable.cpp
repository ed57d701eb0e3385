// Stands in until the dictation pipeline's press and release handling lands.
#include "hotkeys/registration.hpp"
#include "logging/logger.hpp"

namespace hotkeys {
void on_shortcut_event(const shell::AppHandle&, std::uint32_t id, platform::ShortcutState state) {
  logging::get("sayloom_lib::hotkeys")
      ->warn("Hotkey {} {} ignored: dictation is not available in this build", id,
             state == platform::ShortcutState::Pressed ? "press" : "release");
}
}  // namespace hotkeys
