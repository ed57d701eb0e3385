#include <gtest/gtest.h>

#include "shell/page_restarts.hpp"

using namespace std::chrono_literals;

TEST(PageRestarts, AFewCrashesAMinuteAreRestartedThenTheyStopUntilTheMinuteHasPassed) {
  shell::PageRestarts restarts;
  const auto t0 = shell::PageRestarts::Clock::time_point{} + 1000s;
  struct Case {
    std::chrono::seconds at;
    bool allowed;
  } cases[] = {
      {0s, true}, {10s, true}, {20s, true},
      {30s, false},  // the fourth within a minute of the first
      {59s, false},
      {60s, true},   // the first has left the minute
      {65s, false},  // 10 s, 20 s and 60 s are still within it
      {81s, true},
  };
  for (const auto& c : cases) EXPECT_EQ(restarts.allow(t0 + c.at), c.allowed) << c.at.count() << " s";
}
