/*
 * Tests the guard that wraps a dictation run started by the "run_pipeline" command. Each run is
 * sent through the real command table, and its answer is collected by draining the shell's main
 * queue. The pipeline body is swapped through hotkeys::set_dictation_pipeline. This lets the tests
 * hold a run open, make it fail in chosen states, or make it throw. They then check the in-flight
 * flag, the recording status, the answer and the "pipeline-error" events.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <latch>
#include <stdexcept>

#include "hotkeys/pipeline_guard.hpp"
#include "shell/command_table.hpp"
#include "support/test_app.hpp"

using nlohmann::json;
using shell::Answer;
using namespace std::chrono_literals;

namespace {

// Each test gets a fresh app. The pipeline override is reset in TearDown, so a test that installs
// none runs the default pipeline.
struct PipelineGuardTest : ::testing::Test {
  testing_support::TestApp app;
  // Points the backend setting at a fixed local address for the whole test; TearDown removes it
  // again.
  void SetUp() override { ::setenv("SAYLOOM_BACKEND_URL", "http://127.0.0.1:9", 1); }
  // Clearing the override first keeps a captured lambda from one test from running in the next.
  void TearDown() override {
    hotkeys::set_dictation_pipeline(nullptr);
    ::unsetenv("SAYLOOM_BACKEND_URL");
  }

  // Sends "run_pipeline" through the real table; the answer arrives on the (drained) main queue.
  std::future<Answer> run_pipeline() {
    // The promise is shared so the answer callback can still set it after this function returns.
    auto p = std::make_shared<std::promise<Answer>>();
    shell::CommandCall c{"main", "run_pipeline", json::object(), [p](Answer a) { p->set_value(std::move(a)); }};
    // dispatch returns false when the table has no row for the command; the answer itself comes
    // later through the callback.
    EXPECT_TRUE(shell::dispatch(shell::command_table(), app.handle(), c));
    return p->get_future();
  }
  // Polls up to 1000 times with a 2 ms sleep, about two seconds in all. Each pass drains the main
  // queue, because the answer is posted there and would never arrive otherwise.
  Answer wait(std::future<Answer>& f) {
    for (int i = 0; i < 1000 && f.wait_for(0ms) != std::future_status::ready; ++i) {
      app.shell().drain_main();
      std::this_thread::sleep_for(2ms);
    }
    return f.get();
  }
};

}  // namespace

// The second trigger must be answered at once without ever reaching the pipeline body, while the
// first run keeps the in-flight flag set.
TEST_F(PipelineGuardTest, SecondConcurrentRunIsRefusedWithoutDisturbingTheFirst) {
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<int> runs{0};
  // The latch makes sure the first run is inside the pipeline, with the flag set, before the
  // second trigger is sent. Without it the second could arrive first and be admitted.
  std::latch started(1);
  hotkeys::set_dictation_pipeline([&](const shell::AppHandle&, const std::string& session) -> Result<void> {
    EXPECT_FALSE(session.empty());
    ++runs;
    started.count_down();
    released.wait();
    return {};
  });
  auto first = run_pipeline();
  // The body now blocks on the shared future until release is set, so the first run stays in
  // flight for as long as the test needs.
  started.wait();
  auto second = run_pipeline();
  // A refused run answers null, the same as a successful one, so the refusal shows only through
  // runs and the flag.
  EXPECT_EQ(wait(second), Answer(json(nullptr))) << "the refused trigger answers null at once";
  EXPECT_EQ(first.wait_for(0ms), std::future_status::timeout) << "the running run is not disturbed";
  EXPECT_TRUE(app.state().pipeline_in_flight.load());
  release.set_value();
  EXPECT_EQ(wait(first), Answer(json(nullptr)));
  // One body call for two triggers proves the refused run never started a second pipeline.
  EXPECT_EQ(runs.load(), 1);
  EXPECT_FALSE(app.state().pipeline_in_flight.load());
  EXPECT_TRUE(app.events().named("pipeline-error").empty());
}

// The guard sends its own "pipeline-error" only when the status is still busy at failure. A run
// that already went Idle and reported itself, or one that never left Idle, gets no second report.
TEST_F(PipelineGuardTest, FailedRunsResetTheStatusAndReportOnce) {
  struct Case {
    const char* what;
    state::RecordingStatus status_at_failure;
    bool pipeline_reports_itself;  // the pipeline already went Idle and emitted its own error
    std::size_t guard_errors;      // "pipeline-error" events sent by the guard
  } cases[] = {
      {"failure while transcribing", state::RecordingStatus::Transcribing, false, 1},
      {"pipeline already reported", state::RecordingStatus::Transcribing, true, 0},
      {"nothing running", state::RecordingStatus::Idle, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    app.events().clear();
    // The body sets the status the case names, optionally reports its own error as the pipeline
    // would, and then fails. This lets each case pin the state the guard finds.
    hotkeys::set_dictation_pipeline([&](const shell::AppHandle& h, const std::string&) -> Result<void> {
      h.state().set_recording_status(c.status_at_failure);
      if (c.pipeline_reports_itself) {
        h.state().set_recording_status(state::RecordingStatus::Idle);
        h.emit("pipeline-error", "own text");
      }
      return fail(AppError::whisper("decoder failed"));
    });
    auto f = run_pipeline();
    // The answer carries the error's display text, and the status is back to Idle in every case.
    EXPECT_EQ(wait(f), Answer(std::unexpected("Whisper error: decoder failed")));
    EXPECT_EQ(app.state().get_recording_status(), state::RecordingStatus::Idle);
    EXPECT_FALSE(app.state().pipeline_in_flight.load());
    std::vector<json> guard_payloads;
    // The pipeline's own "own text" event is filtered out, so only the events sent by the guard
    // are counted.
    for (const auto& e : app.events().named("pipeline-error"))
      if (e.payload != "own text") guard_payloads.push_back(e.payload);
    // When the guard reports, it prefixes the same display text with "Dictation failed: ".
    ASSERT_EQ(guard_payloads.size(), c.guard_errors);
    if (c.guard_errors) {
      EXPECT_EQ(guard_payloads[0], json("Dictation failed: Whisper error: decoder failed"));
    }
  }
}

// With no override the default pipeline runs its stop step first. No recording is active, so the
// run fails with that step's error.
TEST_F(PipelineGuardTest, WithoutARecordingTheRunFailsAsTheStopStepDoes) {
  auto f = run_pipeline();
  // No guard event follows, which matches the "nothing running" case above, as the status stays
  // Idle.
  EXPECT_EQ(wait(f), Answer(std::unexpected("Recording error: Not recording")));
  EXPECT_TRUE(app.events().named("pipeline-error").empty());
  EXPECT_FALSE(app.state().pipeline_in_flight.load());
}

// An exception from the body still ends the run: the answer is an error and the flag is cleared,
// so the next trigger is not refused forever.
TEST_F(PipelineGuardTest, AThrowingRunStillClearsTheFlag) {
  hotkeys::set_dictation_pipeline([](const shell::AppHandle&, const std::string&) -> Result<void> {
    throw std::runtime_error("crashed inside the run");
  });
  auto f = run_pipeline();
  EXPECT_FALSE(wait(f).has_value());
  EXPECT_FALSE(app.state().pipeline_in_flight.load());
  // A new run is admitted afterwards.
  hotkeys::set_dictation_pipeline([](const shell::AppHandle&, const std::string&) -> Result<void> { return {}; });
  // The second run is admitted and answers null, proving the flag really was released after the
  // throw.
  auto g = run_pipeline();
  EXPECT_EQ(wait(g), Answer(json(nullptr)));
}
