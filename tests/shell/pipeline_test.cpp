#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "hotkeys/pipeline_guard.hpp"
#include "shell_harness.hpp"
#include "support/log_capture.hpp"

using nlohmann::json;
using testing_support::ShellHarness;

// The record view starting two runs at once: one runs, the other is refused, both answer null.
TEST(ShellPipeline, TwoConcurrentRunsFromThePageAdmitOne) {
  SAYLOOM_REQUIRE_DISPLAY();
  testing_support::LogCapture logs;
  ShellHarness h;
  std::atomic<int> runs{0};
  hotkeys::set_dictation_pipeline([&](const shell::AppHandle&, const std::string&) -> Result<void> {
    ++runs;
    // The run stays in flight until the page's second trigger has been turned away.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!logs.has("sayloom_lib::hotkeys", spdlog::level::warn, "already in flight") &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return {};
  });
  h.run(h.test_context({{"main", "pipeline.html"}}));
  hotkeys::set_dictation_pipeline(nullptr);
  ASSERT_FALSE(h.timed_out);
  ASSERT_EQ(h.reports.size(), 1u);
  EXPECT_EQ(h.reports[0].body["answers"], json::array({{{"value", nullptr}}, {{"value", nullptr}}}));
  EXPECT_EQ(runs.load(), 1);
  EXPECT_TRUE(logs.has("sayloom_lib::hotkeys", spdlog::level::warn,
                       "[Pipeline] Ignoring trigger — a pipeline run is already in flight"))
      << logs.dump();
  EXPECT_FALSE(h.app.state().pipeline_in_flight.load());
}
