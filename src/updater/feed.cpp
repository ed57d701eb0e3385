/*
 * Turns the update feed into decisions without any I/O. fill_endpoint expands the endpoint
 * template, and read_release reads a response body strictly into a Release for one platform.
 * offered keeps that release only when it is newer than the running version. Reading uses
 * json_read's strict struct reader, so a missing version or a wrong type becomes an error text.
 */
#include "updater/feed.hpp"

#include <cctype>

#include <fmt/format.h>

#include "json/strict_reader.hpp"

namespace updater {

namespace {

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text. A replacement that itself contains `from` is
  // therefore not replaced again, and the loop still ends.
  for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
  return s;
}

// "%7B%7Bname%7D%7D" in any letter case becomes "{{name}}".
std::string decode_braces(std::string s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Both hex characters must exist. A '%' too near the end is copied as is.
    if (s[i] == '%' && i + 2 < s.size()) {
      // The two characters are upper-cased, so "%7b" and "%7B" both decode. Every other escape
      // stays encoded.
      const std::string code = {static_cast<char>(std::toupper(static_cast<unsigned char>(s[i + 1]))),
                                static_cast<char>(std::toupper(static_cast<unsigned char>(s[i + 2])))};
      if (code == "7B" || code == "7D") {
        out += code == "7B" ? '{' : '}';
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// Reads exactly n digits at `at`. It returns false when they run past the end or any is not a
// digit. Example: "2026" at 0 with n 4 gives 2026.
bool digits(std::string_view s, std::size_t at, std::size_t n, int& value) {
  if (at + n > s.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + (s[i] - '0');
  }
  return true;
}

int days_in_month(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian rule: 2024 and 2000 are leap years, 1900 is not. The month must be 1 to 12, which
  // is_rfc3339 checks before calling.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

using json_read::Node;

json_read::Read<std::optional<std::string>> optional_text(const Node& n) {
  return json_read::read_optional<std::string>(n, json_read::read_string);
}

struct Entry {
  std::optional<std::string> url, signature;
};

json_read::Read<Entry> read_entry(const Node& n) {
  Entry e;
  auto ok = json_read::read_struct(n, "struct ReleaseManifestPlatform",
                                   {json_read::into("url", false, e.url, optional_text),
                                    json_read::into("signature", false, e.signature, optional_text)});
  if (!ok) return std::unexpected(ok.error());
  return e;
}

}  // namespace

std::string platform_key() { return fmt::format("{}-{}", kTarget, kArch); }

Outcome<std::string> fill_endpoint(std::string_view templ, std::string_view current_version) {
  // Braces are decoded first, so percent-encoded placeholders are filled like plain ones.
  std::string url = decode_braces(std::string(templ));
  url = replace_all(std::move(url), "{{target}}", kTarget);
  url = replace_all(std::move(url), "{{arch}}", kArch);
  // The version is substituted last, so its text is never scanned for the other placeholders.
  url = replace_all(std::move(url), "{{current_version}}", current_version);
  // The scheme is checked on the filled result, not on the template.
  if (!url.starts_with("https://")) return std::unexpected("the update endpoint must use https: " + url);
  return url;
}

bool is_rfc3339(std::string_view s) {
  int year, month, day, hour, minute, second;
  // digits bounds-checks the year itself. The size check of 20 then makes indices up to 19 valid:
  // "2026-12-01T10:00:00Z" is exactly 20 characters.
  if (!digits(s, 0, 4, year) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-' ||
      !digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !digits(s, 11, 2, hour) ||
      s[13] != ':' || !digits(s, 14, 2, minute) || s[16] != ':' || !digits(s, 17, 2, second))
    return false;
  // The month is range-checked before days_in_month indexes its table. A second of 60 is allowed
  // for a leap second.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 || minute > 59 ||
      second > 60)
    return false;
  std::size_t i = 19;
  // A fraction needs at least one digit and may have any number of them.
  if (s[i] == '.') {
    const std::size_t start = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == start) return false;
  }
  // An offset must follow the seconds or the fraction, so "2026-12-01T10:00:00.5" alone fails
  // here.
  if (i >= s.size()) return false;
  if (s[i] == 'Z' || s[i] == 'z') return i + 1 == s.size();
  if (s[i] != '+' && s[i] != '-') return false;
  int oh, om;
  // The offset is exactly "+hh:mm" or "-hh:mm" and ends the text. For "2026-12-01T10:00:00+01:00",
  // i is 19 and the size is 25.
  return i + 6 == s.size() && digits(s, i + 1, 2, oh) && s[i + 3] == ':' && digits(s, i + 4, 2, om) && oh <= 23 &&
         om <= 59;
}

Outcome<Release> read_release(std::string_view body, std::string_view platform) {
  auto root = json_read::parse(body);
  if (!root) return std::unexpected("the update response is not valid JSON: " + root.error());
  std::string version_text;
  Entry flat;
  std::optional<std::string> notes, pub_date;
  std::optional<Node> platforms;
  auto ok = json_read::read_struct(
      *root, "struct RemoteRelease",
      {json_read::into("version", true, version_text, json_read::read_string),
       json_read::into("notes", false, notes, optional_text), json_read::into("pub_date", false, pub_date, optional_text),
       json_read::into("url", false, flat.url, optional_text),
       json_read::into("signature", false, flat.signature, optional_text),
       json_read::Field{"platforms", false, [&platforms](const Node& n) -> std::expected<void, json_read::Error> {
                          // A null table counts as absent, so the flat fields apply.
                          if (n.kind == Node::Kind::Null) return {};
                          if (n.kind != Node::Kind::Object)
                            return std::unexpected("invalid type: " + json_read::describe(n) + ", expected a map" +
                                                   json_read::at(n.end));
                          platforms = n;
                          return {};
                        }}});
  if (!ok) return std::unexpected("the update response could not be read: " + ok.error());

  Release r;
  auto version = Version::parse(version_text);
  if (!version) return std::unexpected("invalid value for `version`: " + version_text);
  r.version = std::move(*version);
  r.notes = std::move(notes);
  if (pub_date && !is_rfc3339(*pub_date)) return std::unexpected(std::string(kBadPubDatePrefix) + *pub_date);
  r.pub_date = std::move(pub_date);

  // When the table exists, its entry replaces the flat url and signature entirely, even if the
  // entry leaves them out.
  Entry chosen = flat;
  if (platforms) {
    const Node* entry = nullptr;
    for (const auto& m : platforms->members) {
      if (m.key != platform) continue;
      // The parsed object keeps every member, so duplicate keys reach this loop. Two entries for
      // this platform are refused rather than one being picked.
      if (entry) return std::unexpected(fmt::format("the platform `{}` is listed twice on the updater response", platform));
      entry = &m.value;
    }
    if (!entry)
      return std::unexpected(
          fmt::format("the platform `{}` was not found on the response `platforms` object", platform));
    auto e = read_entry(*entry);
    if (!e) return std::unexpected("the update response could not be read: " + e.error());
    chosen = std::move(*e);
  }
  // An empty text counts as unset, as does a missing field.
  if (!chosen.url || chosen.url->empty()) return std::unexpected(std::string(kNoUrlText));
  if (!chosen.signature || chosen.signature->empty()) return std::unexpected(std::string(kNoSignatureText));
  // The package is fetched over https only, like the feed itself.
  if (!chosen.url->starts_with("https://"))
    return std::unexpected("the update's download address must use https: " + *chosen.url);
  r.url = std::move(*chosen.url);
  r.signature = std::move(*chosen.signature);
  // With exceptions off, a parse failure here gives a discarded value instead of throwing.
  r.raw = nlohmann::json::parse(body, nullptr, false);
  return r;
}

std::optional<Release> offered(Release release, const Version& running) {
  // A version that newer_than does not rank above the running one offers nothing.
  if (!newer_than(release.version, running)) return std::nullopt;
  return release;
}

}  // namespace updater
