/*
 * Checks the level filter built from a filter string. Each case installs a capture with that
 * filter, logs one probe line through the named target's logger, and asserts whether the capture
 * saw it. A target=level entry applies to every target whose name begins with that text, and a
 * bare level covers the targets that no entry matches.
 */
#include <gtest/gtest.h>

#include "logging/logger.hpp"
#include "support/log_capture.hpp"

using testing_support::LogCapture;

// What passes the filter, through the real loggers and the extra sink of logging::init.
TEST(LoggerFilter, TargetsMatchByPrefixAndBareLevelsAreTheDefault) {
  using L = spdlog::level::level_enum;
  struct Case {
    const char* filter;
    const char* target;
    L level;
    bool shown;
  } cases[] = {
      {"sayloom=debug,info", "sayloom_lib::audio::capture", L::debug, true},
      {"sayloom=debug,info", "sayloom_lib", L::debug, true},
      {"sayloom=debug,info", "sayloom_lib::x", L::trace, false},
      {"sayloom=debug,info", "webkit::net", L::debug, false},
      {"sayloom=debug,info", "webkit::net", L::info, true},
      {"warn", "sayloom_lib::settings", L::info, false},
      {"warn", "sayloom_lib::settings", L::warn, true},
      {"warn", "other", L::err, true},
      {"warn,sayloom_lib::audio=trace", "sayloom_lib::audio::capture", L::trace, true},
      {"warn,sayloom_lib::audio=trace", "sayloom_lib::audiox", L::trace, true},  // a plain text prefix
      {"warn,sayloom_lib::audio=trace", "sayloom_lib::hotkeys", L::info, false},
      // The longest matching target decides.
      {"sayloom=debug,sayloom_lib::net=error", "sayloom_lib::net", L::warn, false},
      {"sayloom=debug,sayloom_lib::net=error", "sayloom_lib::settings", L::debug, true},
  };
  for (const auto& c : cases) {
    // Made inside the loop, so each case installs its own filter.
    LogCapture log(c.filter);
    logging::get(c.target)->log(c.level, "probe line");
    // The filter and target are printed with a failure so the failing case can be found.
    EXPECT_EQ(log.has(c.target, c.level, "probe line"), c.shown) << c.filter << " " << c.target;
  }
}
