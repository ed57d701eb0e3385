#pragma once
// Launch at login: the desktop starts the application with the given arguments when the user logs in.
#include <filesystem>
#include <string>
#include <vector>

#include "core/app_error.hpp"

namespace platform {

class Autostart {
public:
  virtual ~Autostart() = default;
  virtual Result<void> enable() = 0;
  virtual Result<void> disable() = 0;
  virtual bool is_enabled() = 0;
};

// The XDG autostart entry "$XDG_CONFIG_HOME/autostart/sayloom.desktop" starting `executable args…`.
std::unique_ptr<Autostart> make_xdg_autostart(std::filesystem::path executable, std::vector<std::string> args);

// The entry's text; each Exec argument quoted as the desktop-entry format asks.
std::string autostart_entry_text(const std::filesystem::path& executable, const std::vector<std::string>& args);

}  // namespace platform
