#pragma once
// Hands an address or a settings page to the desktop: a program started with an argument vector,
// never through a shell. Success means the request was handed over, not that anything opened.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class UrlOpener {
public:
  virtual ~UrlOpener() = default;
  virtual std::expected<void, std::string> open(const std::vector<std::string>& argv) = 0;
};

// The process-wide opener; tests install a recording one.
std::shared_ptr<UrlOpener> url_opener();
void set_url_opener(std::shared_ptr<UrlOpener> opener);
std::shared_ptr<UrlOpener> make_system_url_opener();

// The desktop's sound-input settings: the candidate commands for a desktop name
// ($XDG_CURRENT_DESKTOP), most fitting first.
std::vector<std::vector<std::string>> sound_settings_candidates(std::string_view desktop);
// The first candidate whose program is on PATH, or nothing.
std::optional<std::vector<std::string>> sound_settings_command();

}  // namespace platform
