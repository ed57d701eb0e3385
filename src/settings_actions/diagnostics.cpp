/*
 * Two settings actions that keep no stored state. One opens the desktop's sound settings through
 * the platform command. The other is a hand-run check of the update feed: it builds the feed
 * address, sends one GET with a fixed User-Agent, and turns the outcome into a newline-joined text
 * report. Failures therefore end up as report lines, not as errors.
 */
#include "settings_actions/diagnostics.hpp"

#include <fmt/format.h>

#include "cloud/backend_url.hpp"
#include "net/http.hpp"
#include "platform/url_opener.hpp"
#include "updater/feed.hpp"

namespace settings {

namespace {
bool printable(std::string_view v) {
  // Tab and bytes 32 to 126 pass; any other byte makes the whole header value print as ?.
  for (unsigned char c : v)
    if (c != '\t' && (c < 32 || c > 126)) return false;
  return true;
}
}  // namespace

std::expected<void, std::string> open_audio_settings(const shell::AppHandle&) {
  const auto argv = platform::sound_settings_command();
  if (!argv) return std::unexpected(std::string("Could not open Sound settings: no sound settings program found"));
  if (auto r = platform::url_opener()->open(*argv); !r)
    return std::unexpected(fmt::format("Could not open Sound settings: {}", r.error()));
  return {};
}

std::string update_feed_url(std::string_view service, std::string_view version) {
  return fmt::format("{}/api/updates/{}/{}", service, updater::platform_key(), version);
}

std::string first_chars(std::string_view s, std::size_t n) {
  std::size_t i = 0, count = 0;
  while (i < s.size() && count < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The sequence length comes from the UTF-8 lead byte, and continuation or invalid bytes count
    // as one character each. Example: "héllo" with n = 2 takes h (1 byte) and é (lead byte 0xC3, 2
    // bytes), returning 3 bytes.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // Clamped so that a sequence cut short at the end of the text cannot step past it.
    i = std::min(s.size(), i + len);
    ++count;
  }
  return std::string(s.substr(0, i));
}

std::string debug_update_check_at(std::string_view service, std::string_view version) {
  const std::string url = update_feed_url(service, version);
  std::vector<std::string> lines;
  lines.push_back(fmt::format("App version (from package_info): {}", version));
  lines.push_back(fmt::format("Request URL: {}", url));
  net::HttpRequest req;
  req.url = url;
  req.headers = {{"User-Agent", "Sayloom-Updater"}};
  req.connect_timeout = std::chrono::milliseconds(0);
  req.total_timeout = std::chrono::milliseconds(0);
  auto res = net::send(req);
  if (!res) {
    lines.push_back(fmt::format("HTTP request FAILED: {}", res.error().payload()));
  } else {
    lines.push_back(fmt::format("HTTP status: {} {}", res->status,
                                res->reason.empty() ? std::string("<unknown status code>") : res->reason));
    for (const auto& [name, value] : res->headers)
      lines.push_back(fmt::format("  Header: {}: {}", name, printable(value) ? value : "?"));
    lines.push_back(fmt::format("Body (first 1000 chars): {}", first_chars(res->body, 1000)));
  }
  std::string out;
  // Lines are joined by newlines, with none after the last.
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

std::string debug_update_check(const shell::AppHandle&) {
  // The feed is always the built-in service; the backend override does not apply here.
  return debug_update_check_at(cloud::kBuiltInBackendUrl, SAYLOOM_VERSION);
}

}  // namespace settings
