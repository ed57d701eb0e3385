#pragma once
// Two commands that touch no state: open the desktop's sound-input settings, and report on one
// request to the update feed by hand.
#include <string>
#include <string_view>

#include "core/app_error.hpp"
#include "shell/shell.hpp"

namespace settings {

// Fails with "Could not open Sound settings: {}".
std::expected<void, std::string> open_audio_settings(const shell::AppHandle& app);

// The report of one GET to the update feed; never fails.
std::string debug_update_check(const shell::AppHandle& app);
// The same against a given service address (tests use a loopback server).
std::string debug_update_check_at(std::string_view service_url, std::string_view version);

// The update-feed address for a version: "<service>/api/updates/<target>-<arch>/<version>".
std::string update_feed_url(std::string_view service_url, std::string_view version);
// The first n characters of a UTF-8 text, never cutting inside one.
std::string first_chars(std::string_view utf8, std::size_t n);

}  // namespace settings
