/*
 * Checks the updater's version parsing and ordering: Version::parse turns text into an optional
 * version, compare gives its sign, and newer_than holds only when the first version ranks strictly
 * above the second. One test walks a sorted list pair by pair. The other feeds parse a table of
 * accepted and rejected strings, and for accepted ones checks that text() gives back the input,
 * build metadata included.
 */
#include <gtest/gtest.h>

#include "updater/version.hpp"

using updater::Version;

// Versions order by their numbers as numbers and by semver's pre-release precedence; the
// running version is offered only what ranks strictly above it.
TEST(UpdaterVersion, OrdersBySemverPrecedence) {
  // Each row ranks strictly below the next.
  const char* ascending[] = {"0.6.8",        "0.6.9-alpha",    "0.6.9-alpha.1", "0.6.9-alpha.beta",
                             "0.6.9-beta",   "0.6.9-beta.2",   "0.6.9-beta.11", "0.6.9-rc.1",
                             "0.6.9",        "0.6.10",         "0.7.0",         "0.10.0",
                             "1.0.0-0.3.7",  "1.0.0-x.7.z.92", "1.0.0",         "10.0.0"};
  // Walks each adjacent pair; stopping at i + 1 keeps the last element as a right-hand side only.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    auto a = Version::parse(ascending[i]), b = Version::parse(ascending[i + 1]);
    // ASSERT rather than EXPECT, so a failed parse ends the test before the dereferences below.
    ASSERT_TRUE(a && b) << ascending[i] << " " << ascending[i + 1];
    // For example "0.6.9-beta.2" ranks below "0.6.9-beta.11" because numeric identifiers compare
    // as numbers, not as text.
    EXPECT_TRUE(updater::compare(*a, *b) < 0) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_TRUE(updater::newer_than(*b, *a)) << ascending[i + 1];
    EXPECT_FALSE(updater::newer_than(*a, *b)) << ascending[i];
  }
  // Build metadata does not count.
  EXPECT_TRUE(updater::compare(*Version::parse("0.6.9+build.5"), *Version::parse("0.6.9")) == 0);
  // Equal precedence is not newer, so a build-only difference is never offered as an update.
  EXPECT_FALSE(updater::newer_than(*Version::parse("0.6.9+build.5"), *Version::parse("0.6.9")));
}

TEST(UpdaterVersion, ReadsOnlyStrictSemver) {
  struct Row {
    const char* text;
    bool valid;
    const char* round_trip;
  };
  const Row rows[] = {
      {"0.6.9", true, "0.6.9"},
      {"12.345.6789", true, "12.345.6789"},
      {"1.0.0-rc.1+sha.5114f85", true, "1.0.0-rc.1+sha.5114f85"},
      {"v1.0.0", false, nullptr},
      {"1.0", false, nullptr},
      {"1.0.0.0", false, nullptr},
      {"01.0.0", false, nullptr},
      {"1.0.0-01", false, nullptr},
      {"1.0.0-", false, nullptr},
      {"1.0.0-a..b", false, nullptr},
      {"1.0.0+", false, nullptr},
      {"1.0.x", false, nullptr},
      {" 1.0.0", false, nullptr},
      {"99999999999999999999.0.0", false, nullptr},
      {"", false, nullptr},
  };
  for (const auto& r : rows) {
    auto v = Version::parse(r.text);
    // Rejected inputs carry no round_trip, so only accepted rows reach the text() check.
    EXPECT_EQ(v.has_value(), r.valid) << r.text;
    if (v && r.round_trip) {
      EXPECT_EQ(v->text(), r.round_trip);
    }
  }
}
