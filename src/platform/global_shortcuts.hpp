#pragma once
// System-wide keyboard shortcuts: hotkey texts ("Ctrl+Shift+Space") parsed into combinations with a
// stable 32-bit identifier, registered with the desktop, each press and release delivered with that
// identifier to one handler.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/app_error.hpp"

namespace platform {

enum Modifier : std::uint32_t {
  kModShift = 1u << 0,
  kModCtrl = 1u << 1,
  kModAlt = 1u << 2,
  kModSuper = 1u << 3,
};

struct Shortcut {
  std::uint32_t modifiers = 0;
  std::string key;  // canonical key name: "Space", "A", "F5", "Digit1", …
  // Equal for equal modifiers and key, whatever the text's spelling or order.
  std::uint32_t id() const;
  // "Ctrl+Shift+Space" in a fixed modifier order.
  std::string canonical_text() const;
  bool operator==(const Shortcut&) const = default;
};

enum class HotkeyParseErrorKind { UnsupportedKey, EmptyToken, InvalidFormat };

struct HotkeyParseError {
  HotkeyParseErrorKind kind;
  std::string text;
  // `UnsupportedKey("Foo")`
  std::string debug() const;
};

std::expected<Shortcut, HotkeyParseError> parse_hotkey(std::string_view text);

// A hotkey text as the pages show it, every "+" spaced out: "Ctrl+Shift+Space" reads
// "Ctrl + Shift + Space". The text is not parsed.
std::string spaced_hotkey(std::string_view hotkey);

enum class ShortcutState { Pressed, Released };
using ShortcutHandler = std::function<void(std::uint32_t id, ShortcutState state)>;

class GlobalShortcuts {
public:
  virtual ~GlobalShortcuts() = default;
  // Starts the facility with the one handler that receives every press and release.
  virtual Result<void> install(ShortcutHandler handler) = 0;
  // Fails (with a display text) when another program holds the combination.
  virtual std::expected<void, std::string> register_shortcut(const Shortcut& s) = 0;
  virtual std::expected<void, std::string> unregister_shortcut(const Shortcut& s) = 0;
  // True exactly when this application holds the combination.
  virtual bool is_registered(const Shortcut& s) const = 0;
};

// The process-wide facility: the X11 backend by default; tests may install another.
std::shared_ptr<GlobalShortcuts> global_shortcuts();
void set_global_shortcuts(std::shared_ptr<GlobalShortcuts> facility);
// The desktop's own backend (X11 here).
std::shared_ptr<GlobalShortcuts> make_system_global_shortcuts();

}  // namespace platform
