/*
 * Drives the hotkey press and release handlers and the guarded pipeline runner against a TestApp's
 * shared state, checking when a press or release starts the dictation pipeline and what state it
 * leaves. The pipeline is a process-wide hook, so CountingPipeline installs a counting one for the
 * length of a test and clears it on destruction.
 */
#include <gtest/gtest.h>

#include "hotkeys/pipeline_guard.hpp"
#include "hotkeys/press_release.hpp"
#include "hotkeys/registration.hpp"
#include "support/test_app.hpp"

using testing_support::TestApp;

namespace {
// Stand-in pipeline: counts runs and, like the real stop step, returns the status to Idle.
struct CountingPipeline {
  std::atomic<int> runs{0};
  CountingPipeline() {
    hotkeys::set_dictation_pipeline([this](const shell::AppHandle& app, const std::string&) -> Result<void> {
      ++runs;
      app.state().is_recording.store(false);
      app.state().set_recording_status(state::RecordingStatus::Idle);
      return {};
    });
  }
  // Clearing the hook here keeps a later test from calling into this object after it is gone.
  ~CountingPipeline() { hotkeys::set_dictation_pipeline(nullptr); }
};
}  // namespace

// Id 42 is registered for a mode, so a handled press would set the override; it stays "earlier"
// both with voice disabled and while a pipeline is in flight, yet each press still returns
// success.
TEST(HotkeyPress, IgnoredPressesLeaveTheModeOverrideAlone) {
  TestApp app;
  app.state().registered_mode_hotkeys.set({{42u, "clean-up"}});
  app.state().mode_override.set(std::string("earlier"));
  app.state().voice_enabled.store(false);
  ASSERT_TRUE(hotkeys::on_hotkey_pressed(app.handle(), 42));
  EXPECT_EQ(app.state().mode_override.get(), "earlier");
  app.state().voice_enabled.store(true);
  app.state().pipeline_in_flight.store(true);
  ASSERT_TRUE(hotkeys::on_hotkey_pressed(app.handle(), 42));
  EXPECT_EQ(app.state().mode_override.get(), "earlier");
}

// With status Recording a press on id 1 finishes the recording with one run; while Transcribing a
// second press neither runs the pipeline again nor changes the status.
TEST(HotkeyPress, ToggleFinishesARecordingAndIgnoresPressesWhileBusy) {
  TestApp app;
  CountingPipeline pipeline;
  app.state().set_recording_status(state::RecordingStatus::Recording);
  ASSERT_TRUE(hotkeys::on_hotkey_pressed(app.handle(), 1));
  EXPECT_EQ(pipeline.runs, 1);
  app.state().set_recording_status(state::RecordingStatus::Transcribing);
  ASSERT_TRUE(hotkeys::on_hotkey_pressed(app.handle(), 1));
  EXPECT_EQ(pipeline.runs, 1);
  EXPECT_EQ(app.state().get_recording_status(), state::RecordingStatus::Transcribing);
}

// In push-to-talk mode a release while nothing is recording runs nothing; once the status is
// Recording the release runs the pipeline once.
TEST(HotkeyPress, PushToTalkReleaseFinishesOnlyARunningRecording) {
  TestApp app;
  CountingPipeline pipeline;
  app.state().settings.with([](settings::AppSettings& s) { s.recording_mode = "push_to_talk"; });
  ASSERT_TRUE(hotkeys::on_hotkey_released(app.handle()));
  EXPECT_EQ(pipeline.runs, 0);
  app.state().set_recording_status(state::RecordingStatus::Recording);
  app.state().voice_enabled.store(false);  // the release does not look at it
  ASSERT_TRUE(hotkeys::on_hotkey_released(app.handle()));
  EXPECT_EQ(pipeline.runs, 1);
}

TEST(PipelineGuard, ARunThatThrowsResetsTheStatusAndReleasesTheFlag) {
  TestApp app;
  hotkeys::set_dictation_pipeline([](const shell::AppHandle& a, const std::string&) -> Result<void> {
    a.state().set_recording_status(state::RecordingStatus::Transcribing);
    throw std::runtime_error("engine exploded");
  });
  auto r = hotkeys::run_pipeline_guarded(app.handle());
  // The hook is cleared before the asserts because a failing ASSERT returns early and would leave
  // the throwing hook installed.
  hotkeys::set_dictation_pipeline(nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(app.state().get_recording_status(), state::RecordingStatus::Idle);
  EXPECT_FALSE(app.state().pipeline_in_flight.load());
  auto errors = app.events().named("pipeline-error");
  ASSERT_EQ(errors.size(), 1u);
  // The exception text is wrapped twice, first as a recording error, then as a dictation failure.
  EXPECT_EQ(errors[0].payload, "Dictation failed: Recording error: engine exploded");
}
