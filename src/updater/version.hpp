#pragma once
// Semantic versions ("1.2.3", "1.2.3-beta.2+build.7") compared by semver precedence: the three
// numbers as numbers, a pre-release below its release, pre-release identifiers numeric before
// alphanumeric, build metadata ignored.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace updater {

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // dot-separated pre-release identifiers, empty for a release
  std::string build;             // build metadata, not part of the ordering

  // Strict semver text; none for anything else (a leading "v", missing parts, leading zeros).
  static std::optional<Version> parse(std::string_view text);
  std::string text() const;
};

std::strong_ordering compare(const Version& a, const Version& b);
inline bool newer_than(const Version& offered, const Version& running) { return compare(offered, running) > 0; }

}  // namespace updater
