/*
 * Turns filter text into an ordered list of directives and answers, for each target, the level it
 * logs at. parse splits the text on commas and keeps the directives in text order. level_for scans
 * all of them, taking the last default directive and the longest prefix match, with a later
 * directive winning a tie of equal length.
 */
#include "logging/log_filter.hpp"

#include <algorithm>
#include <cctype>

namespace logging {

namespace {
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}
}  // namespace

// Case and surrounding blanks are ignored, so " WARNING " gives warn. Any other word, including
// "critical", gives nullopt.
std::optional<spdlog::level::level_enum> parse_level(std::string_view word) {
  const std::string w = lower(trim(word));
  if (w == "trace") return spdlog::level::trace;
  if (w == "debug") return spdlog::level::debug;
  if (w == "info") return spdlog::level::info;
  if (w == "warn" || w == "warning") return spdlog::level::warn;
  if (w == "error") return spdlog::level::err;
  if (w == "off") return spdlog::level::off;
  return std::nullopt;
}

LogFilter LogFilter::parse(std::string_view text) {
  LogFilter f;
  while (!text.empty()) {
    const auto comma = text.find(',');
    std::string_view item = trim(text.substr(0, comma));
    // Without a comma the last item has been taken, so text empties and the loop ends. Text such
    // as "a,,b" yields an empty middle item, which is skipped.
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    if (item.empty()) continue;
    const auto eq = item.find('=');
    if (eq == std::string_view::npos) {
      // A bare word is a level when it names one, otherwise a target enabled at every level.
      if (auto lvl = parse_level(item)) f.directives_.push_back({"", *lvl});
      else f.directives_.push_back({std::string(item), spdlog::level::trace});
      continue;
    }
    auto lvl = parse_level(item.substr(eq + 1));
    if (!lvl) continue;  // an unknown level is ignored rather than silencing the target
    f.directives_.push_back({std::string(trim(item.substr(0, eq))), *lvl});
  }
  return f;
}

spdlog::level::level_enum LogFilter::level_for(std::string_view target) const {
  // Without a default directive, targets nobody named log errors only.
  spdlog::level::level_enum fallback = spdlog::level::err;
  std::optional<spdlog::level::level_enum> named;
  std::size_t best = 0;
  // The match is a plain prefix test, so a "sayloom" directive also matches "sayloomx". With
  // "sayloom=debug,info", "sayloom::settings" gets debug and "other" gets info.
  for (const auto& d : directives_) {
    if (d.target.empty()) {
      fallback = d.level;
    } else if (target.starts_with(d.target) && d.target.size() >= best) {
      best = d.target.size();
      named = d.level;
    }
  }
  return named.value_or(fallback);
}

}  // namespace logging
