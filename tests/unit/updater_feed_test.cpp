/*
 * Tests the update feed. It covers filling the endpoint template, the RFC 3339 check on
 * publication dates and strict reading of a release description into a version, download URL and
 * signature. It also covers the rule that only a newer version is offered. read_release takes raw
 * JSON text and a platform key, and its errors are full sentences that the tables match exactly.
 */
#include <gtest/gtest.h>

#include "updater/feed.hpp"

using nlohmann::json;

// The target, arch and current_version placeholders are filled with linux, x86_64 and the given
// version. An http template is refused after filling, and the error quotes the filled address.
TEST(UpdaterFeed, EndpointIsFilledAndMustBeHttps) {
  EXPECT_EQ(updater::fill_endpoint("https://app.example/api/updates/{{target}}-{{arch}}/{{current_version}}", "0.6.9"),
            "https://app.example/api/updates/linux-x86_64/0.6.9");
  // A template whose placeholders were percent-encoded on the way is filled the same.
  EXPECT_EQ(updater::fill_endpoint("https://app.example/u/%7B%7Btarget%7D%7D-%7b%7barch%7d%7d/%7B%7Bcurrent_version%7D%7D",
                                   "0.6.9"),
            "https://app.example/u/linux-x86_64/0.6.9");
  EXPECT_EQ(updater::platform_key(), "linux-x86_64");
  auto plain = updater::fill_endpoint("http://app.example/api/updates/{{target}}-{{arch}}/{{current_version}}", "0.6.9");
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error(), "the update endpoint must use https: http://app.example/api/updates/linux-x86_64/0.6.9");
}

TEST(UpdaterFeed, PubDateIsRfc3339) {
  // Accepted: lowercase T and Z, a space separator, a leap day in a leap year, a leap second and
  // fractional seconds with an offset.
  for (const char* ok : {"2026-12-01T10:00:00Z", "2026-12-01t10:00:00z", "2026-12-01 10:00:00+01:00",
                         "2024-02-29T23:59:60.123456-08:30", "2026-01-31T00:00:00.5Z"})
    EXPECT_TRUE(updater::is_rfc3339(ok)) << ok;
  // Refused: date only, no offset, month 13, a leap day in 2025, hour 24, minute 60, a dot without
  // digits, an offset without colon, a trailing space and free text.
  for (const char* bad : {"2026-12-01", "2026-12-01T10:00:00", "2026-13-01T10:00:00Z", "2025-02-29T10:00:00Z",
                          "2026-12-01T24:00:00Z", "2026-12-01T10:60:00Z", "2026-12-01T10:00:00.Z",
                          "2026-12-01T10:00:00+0100", "2026-12-01T10:00:00Z ", "yesterday", ""})
    EXPECT_FALSE(updater::is_rfc3339(bad)) << bad;
}

// The release description is read strictly: the platform's entry or the flat form, and each
// missing or malformed field fails with its own text.
TEST(UpdaterFeed, ReleaseDescriptionTable) {
  // The platform entry and the flat form carry the same URL and signature, so both success rows
  // share one expected result.
  const json entry = {{"url", "https://dl.example/sayloom-0.7.0.tar.gz"}, {"signature", "c2ln"}};
  struct Row {
    const char* name;
    json body;
    std::string error;  // empty: read
  };
  // Reader positions refer to the dumped text, whose keys nlohmann::json sorts alphabetically. In
  // "version not text" the 7 follows the signature and url pairs at column 76. In "no version" the
  // error points at the closing brace, column 65. A missing signature and a null one give the same
  // text.
  const std::vector<Row> rows = {
      {"platforms", {{"version", "0.7.0"}, {"notes", "n"}, {"pub_date", "2026-12-01T10:00:00Z"},
                     {"platforms", {{"windows-x86_64", {{"url", "https://dl.example/w"}, {"signature", "w"}}},
                                    {"linux-x86_64", entry}}}}, ""},
      {"flat", {{"version", "0.7.0"}, {"url", entry["url"]}, {"signature", "c2ln"}}, ""},
      {"no url", {{"version", "0.7.0"}, {"platforms", {{"linux-x86_64", {{"signature", "c2ln"}}}}}},
       "the `url` field was not set on the updater response"},
      {"no signature", {{"version", "0.7.0"}, {"url", entry["url"]}},
       "the `signature` field was not set on the updater response"},
      {"null signature", {{"version", "0.7.0"}, {"url", entry["url"]}, {"signature", nullptr}},
       "the `signature` field was not set on the updater response"},
      {"no platform entry", {{"version", "0.7.0"}, {"platforms", {{"windows-x86_64", entry}}}},
       "the platform `linux-x86_64` was not found on the response `platforms` object"},
      {"bad pub_date", {{"version", "0.7.0"}, {"pub_date", "last tuesday"}, {"url", entry["url"]}, {"signature", "s"}},
       "invalid value for `pub_date`: last tuesday"},
      {"http url", {{"version", "0.7.0"}, {"url", "http://dl.example/p.tar.gz"}, {"signature", "s"}},
       "the update's download address must use https: http://dl.example/p.tar.gz"},
      {"bad version", {{"version", "0.7"}, {"url", entry["url"]}, {"signature", "s"}}, "invalid value for `version`: 0.7"},
      {"version not text", {{"version", 7}, {"url", entry["url"]}, {"signature", "s"}},
       "the update response could not be read: invalid type: integer `7`, expected a string at line 1 column 76"},
      {"no version", {{"url", entry["url"]}, {"signature", "s"}},
       "the update response could not be read: missing field `version` at line 1 column 65"},
  };
  for (const auto& r : rows) {
    auto rel = updater::read_release(r.body.dump(), "linux-x86_64");
    if (r.error.empty()) {
      ASSERT_TRUE(rel) << r.name << ": " << rel.error();
      EXPECT_EQ(rel->version.text(), "0.7.0") << r.name;
      EXPECT_EQ(rel->url, "https://dl.example/sayloom-0.7.0.tar.gz") << r.name;
      EXPECT_EQ(rel->signature, "c2ln") << r.name;
      // raw holds the whole document as read, other platforms' entries included.
      EXPECT_EQ(rel->raw, r.body) << r.name;
    } else {
      ASSERT_FALSE(rel) << r.name;
      EXPECT_EQ(rel.error(), r.error) << r.name;
    }
  }
  // A key given twice and text after the value are refused by the strict reader.
  auto twice = updater::read_release(R"({"version":"0.7.0","version":"0.8.0","url":"https://x/p","signature":"s"})",
                                     "linux-x86_64");
  ASSERT_FALSE(twice);
  EXPECT_NE(twice.error().find("duplicate field `version`"), std::string::npos) << twice.error();
  // Text after the closing brace makes the read fail.
  EXPECT_FALSE(updater::read_release(R"({"version":"0.7.0","url":"https://x/p","signature":"s"} x)", "linux-x86_64"));
}

// Only a strictly higher version is offered. A pre-release of the running version ranks below it,
// 0.6.10 compares above 0.6.9 by number, and a pre-release of a later version is offered.
TEST(UpdaterFeed, OnlyANewerVersionIsOffered) {
  const auto running = *updater::Version::parse("0.6.9");
  for (const auto& [text, offered] : std::vector<std::pair<std::string, bool>>{
           {"0.6.8", false}, {"0.6.9", false}, {"0.6.9-rc.1", false}, {"0.6.10", true}, {"0.7.0-beta.1", true}}) {
    auto rel = updater::read_release(json{{"version", text}, {"url", "https://x/p"}, {"signature", "s"}}.dump(),
                                     "linux-x86_64");
    ASSERT_TRUE(rel) << text;
    EXPECT_EQ(updater::offered(*rel, running).has_value(), offered) << text;
  }
}
