#pragma once
// Parses a log filter such as "sayloom=debug,info": comma-separated directives, each either a bare
// level (the default for every target) or "target=level". A target matches every log target that
// begins with it; the longest matching target wins.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/common.h>

namespace logging {

struct FilterDirective {
  std::string target;  // empty: the default level
  spdlog::level::level_enum level;
};

class LogFilter {
public:
  static LogFilter parse(std::string_view text);
  // The level a target logs at and above.
  spdlog::level::level_enum level_for(std::string_view target) const;

private:
  std::vector<FilterDirective> directives_;
};

inline constexpr std::string_view kDefaultFilter = "sayloom=debug,info";
std::optional<spdlog::level::level_enum> parse_level(std::string_view word);

}  // namespace logging
