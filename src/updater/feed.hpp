#pragma once
// The update feed's rules, without any I/O: the endpoint from its template, the release
// description read strictly, and whether it offers an update to the running version.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "updater/version.hpp"

namespace updater {

template <typename T>
using Outcome = std::expected<T, std::string>;

// This build's names in the feed: the template's target and arch, and the platform key.
inline constexpr std::string_view kTarget = "linux";
inline constexpr std::string_view kArch = "x86_64";
std::string platform_key();  // "linux-x86_64"

// The feed's own failure texts.
inline constexpr std::string_view kBadStatusText = "update endpoint did not respond with a successful status code";
inline constexpr std::string_view kNoUrlText = "the `url` field was not set on the updater response";
inline constexpr std::string_view kNoSignatureText = "the `signature` field was not set on the updater response";
inline constexpr std::string_view kBadPubDatePrefix = "invalid value for `pub_date`: ";

// Fills {{target}}, {{arch}} and {{current_version}} (also when written percent-encoded) and
// refuses an endpoint that is not https.
Outcome<std::string> fill_endpoint(std::string_view templ, std::string_view current_version);

// RFC 3339 date-time ("2026-12-01T10:00:00Z", "2026-12-01T10:00:00.5+01:00").
bool is_rfc3339(std::string_view text);

struct Release {
  Version version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;        // https only
  std::string signature;  // Base64 of the minisign signature file
  nlohmann::json raw;     // the description as received
};

// Reads a successful answer's body for the platform. Either "platforms" with an entry for it or
// the flat "url" and "signature".
Outcome<Release> read_release(std::string_view body, std::string_view platform);

// The release when it is newer than the running version; none otherwise.
std::optional<Release> offered(Release release, const Version& running);

}  // namespace updater
