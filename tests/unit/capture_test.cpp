/*
 * Exercises audio capture, starting with the sample conversion helpers and per-chunk buffering
 * with throttled level events. The rest covers the start/stop recording flow over a fake audio
 * host and a fake desktop window API. start_recording claims the recording state, stores the
 * foreground window and its pid as the target, and starts a capture thread that opens the stream.
 * stop_recording returns the mono samples gathered and puts the app back to idle. A failure to
 * open the stream on the capture thread shows up as a "recording-error" event and leaves the app
 * idle. An error on a stream that is already playing is reported once, and recording carries on.
 */
#include <gtest/gtest.h>

#include <barrier>
#include <thread>

#include "audio/capture.hpp"
#include "audio/sample_convert.hpp"
#include "platform/fake_audio_input.hpp"
#include "support/test_app.hpp"

using namespace audio::capture;
using namespace std::chrono_literals;
using platform::SampleFormat;
using testing_support::TestApp;

// i16 values are divided by 32767, so -32768 lands just past -1 (-1.0000305) and 16384 gives
// 0.50001526. u16 maps 0..65535 linearly onto -1..1, so 32768 sits just above zero and 16384 at
// -0.49999237.
TEST(SampleConvert, IntegerFormatsScaleToFloat) {
  struct Row {
    float got, want;
  };
  const Row rows[] = {
      {i16_to_f32(-32768), -1.0000305f}, {i16_to_f32(0), 0.0f},         {i16_to_f32(32767), 1.0f},
      {i16_to_f32(16384), 0.50001526f},  {u16_to_f32(0), -1.0f},        {u16_to_f32(65535), 1.0f},
      {u16_to_f32(32768), 0.0000153f},   {u16_to_f32(16384), -0.49999237f},
  };
  for (const auto& r : rows) EXPECT_NEAR(r.got, r.want, 1e-7f);
  EXPECT_EQ(to_f32(std::vector<std::int16_t>{-32768, 32767}), (std::vector<float>{i16_to_f32(-32768), 1.0f}));
  EXPECT_EQ(to_f32(std::vector<std::uint16_t>{0, 65535}), (std::vector<float>{-1.0f, 1.0f}));
}

// Each frame's samples are averaged over the channel count, and a partial last frame is still
// divided by the full count. {1,3,5,7,9} in stereo gives 2, 6 and 9/2 = 4.5, and in three channels
// the lone 2 gives 2/3. A count of 0 is treated like mono.
TEST(SampleConvert, MixToMono) {
  struct Row {
    std::vector<float> in;
    std::uint16_t channels;
    std::vector<float> want;
  };
  const Row rows[] = {
      {{1, 3, 5, 7, 9}, 2, {2, 6, 4.5f}},        // a short last frame is divided by 2 as well
      {{0.1f, 0.2f, 0.3f}, 1, {0.1f, 0.2f, 0.3f}},  // mono unchanged
      {{0.1f, 0.2f, 0.3f}, 0, {0.1f, 0.2f, 0.3f}},  // a stream reporting no channels too
      {{3, 6, 9, 1, 1, 1, 2}, 3, {6, 1, 2.0f / 3}},
      {{}, 2, {}},
  };
  for (const auto& r : rows) EXPECT_EQ(mix_to_mono(r.in, r.channels), r.want) << r.channels << " channels";
}

// The level is the RMS of the block, capped at 1. A block of -2 has an RMS of 2 but reads 1, {0.6,
// 0.8} gives sqrt((0.36 + 0.64) / 2) = sqrt(0.5), and an empty block reads 0.
TEST(SampleConvert, BlockLevel) {
  EXPECT_FLOAT_EQ(block_level(std::vector<float>(64, 1.0f)), 1.0f);
  EXPECT_FLOAT_EQ(block_level(std::vector<float>(64, -2.0f)), 1.0f);  // limited to 1
  EXPECT_FLOAT_EQ(block_level(std::vector<float>(64, 0.0f)), 0.0f);
  EXPECT_FLOAT_EQ(block_level({}), 0.0f);
  EXPECT_FLOAT_EQ(block_level(std::vector<float>{0.5f, -0.5f, 0.5f, -0.5f}), 0.5f);
  EXPECT_FLOAT_EQ(block_level(std::vector<float>{0.6f, 0.8f}), std::sqrt(0.5f));
}

// Blocks 10 and 30 ms after an event stay silent; the one 50 ms after it reports its own level.
TEST(CaptureChunk, AppendsEveryBlockAndReportsLevelAtMostEvery50ms) {
  TestApp app;
  auto buffer = app.state().audio_buffer;
  const auto t0 = std::chrono::steady_clock::now();
  // The level clock starts at t0, so the blocks at 10 and 30 ms are still inside the first 50 ms.
  LevelClock last(t0);
  const std::vector<float> loud(8, 0.5f), quiet(8, 0.25f);
  // Each block of 8 stereo samples is mixed to 4 mono samples before being appended, so five calls
  // leave 20 samples in the buffer.
  on_audio_chunk(loud, 2, buffer, last, app.handle(), t0 + 10ms);
  on_audio_chunk(loud, 2, buffer, last, app.handle(), t0 + 30ms);
  EXPECT_TRUE(app.events().named("audio-level").empty());
  on_audio_chunk(quiet, 2, buffer, last, app.handle(), t0 + 50ms);
  // The block at 99 ms is only 49 ms after the report at 50 ms and stays silent. The block at 100
  // ms is exactly 50 ms later and reports 0.5.
  on_audio_chunk(loud, 2, buffer, last, app.handle(), t0 + 99ms);
  on_audio_chunk(loud, 2, buffer, last, app.handle(), t0 + 100ms);
  const auto levels = app.events().named("audio-level");
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_FLOAT_EQ(levels[0].payload.get<float>(), 0.25f);
  EXPECT_FLOAT_EQ(levels[1].payload.get<float>(), 0.5f);
  EXPECT_EQ(buffer->samples.size(), 5u * 4u);
}

namespace {

// Stands in for the desktop window API. foreground() sleeps for the configured delay and then
// returns the configured window. Every window exists and reports the same pid, and class and title
// are never known.
class FakeWindows : public platform::DesktopWindows {
public:
  std::optional<platform::WindowId> window;
  std::uint32_t pid = 0;
  std::chrono::milliseconds delay{0};  // a slow window query widens any gap between test and set
  std::optional<platform::WindowId> foreground() override {
    std::this_thread::sleep_for(delay);
    return window;
  }
  bool exists(platform::WindowId) override { return true; }
  std::uint32_t pid_of(platform::WindowId) override { return pid; }
  std::optional<std::string> class_of(platform::WindowId) override { return std::nullopt; }
  std::optional<std::string> title_of(platform::WindowId) override { return std::nullopt; }
  void activate(platform::WindowId) override {}
};

// Installs a fake audio host and a fake foreground window in SetUp. TearDown stops any recording
// still running and clears the thread-starter override and the host, so a failing test does not
// leave a capture thread or a fake behind for the next test.
class CaptureFlow : public ::testing::Test {
protected:
  void SetUp() override {
    host = std::make_shared<platform::FakeAudioHost>();
    platform::set_audio_host(host);
    windows = std::make_shared<FakeWindows>();
    windows->window = 0x2a00007;
    windows->pid = 4242;
    set_desktop_windows(windows);
  }
  void TearDown() override {
    // The result is discarded because only the stopping matters here.
    if (app.state().is_recording.load()) (void)stop_recording(app.handle());
    detail::set_thread_starter(nullptr);
    platform::set_audio_host(nullptr);
  }

  // Adds a device from the script and makes it the host default, returning it so the test can push
  // audio into it.
  std::shared_ptr<platform::FakeInputDevice> add_default(platform::FakeDeviceScript script) {
    auto d = host->add_device(std::move(script));
    host->set_default(d);
    return d;
  }

  // Polls for up to about 2 s (400 × 5 ms), because the stream is opened on the capture thread
  // after start_recording has already returned.
  static bool wait_playing(const platform::FakeInputDevice& d) {
    for (int i = 0; i < 400 && !d.has_playing_stream(); ++i) std::this_thread::sleep_for(5ms);
    return d.has_playing_stream();
  }

  TestApp app;
  std::shared_ptr<platform::FakeAudioHost> host;
  std::shared_ptr<FakeWindows> windows;
};

}  // namespace

TEST_F(CaptureFlow, StartRecordsMonoUntilStop) {
  auto mic = add_default({"Desk mic", platform::StreamConfig{44100, 2, SampleFormat::I16}});
  app.state().audio_buffer->samples = {9, 9, 9};  // the previous recording
  ASSERT_TRUE(start_recording(app.handle()));
  EXPECT_EQ(app.state().get_recording_status(), state::RecordingStatus::Recording);
  EXPECT_TRUE(app.state().is_recording.load());
  EXPECT_EQ(app.state().target_hwnd.get(), std::optional<std::intptr_t>(0x2a00007));
  EXPECT_EQ(app.state().target_pid.get(), std::optional<std::uint32_t>(4242));
  ASSERT_TRUE(wait_playing(*mic));
  EXPECT_TRUE(app.state().audio_buffer->samples.empty());
  EXPECT_EQ(app.state().sample_rate.get(), 44100u);
  EXPECT_EQ(app.state().channels.get(), 2);

  // These are stereo i16 frames: (32767, 32767) mixes to 1, (0, -32767) mixes to -0.5, and the
  // lone 16384 forms a short last frame that is still divided by 2.
  ASSERT_TRUE(mic->push_i16({32767, 32767, 0, -32767, 16384}));
  auto samples = stop_recording(app.handle());
  ASSERT_TRUE(samples) << samples.error().display();
  EXPECT_EQ(*samples, (std::vector<float>{1.0f, -0.5f, i16_to_f32(16384) / 2}));
  EXPECT_EQ(app.state().get_recording_status(), state::RecordingStatus::Idle);
  EXPECT_FALSE(app.state().is_recording.load());
  EXPECT_FALSE(mic->has_playing_stream());
  EXPECT_EQ(app.state().audio_buffer->samples, *samples);  // kept until the next start
  const auto names = app.events().names();
  EXPECT_EQ(names.front(), "recording-started");
  EXPECT_EQ(names.back(), "recording-stopped");
  // The stop event carries the number of mono samples returned, here 3.
  EXPECT_EQ(app.events().named("recording-stopped").back().payload, 3);
}

TEST_F(CaptureFlow, SecondStartAndSecondStopAreRefused) {
  auto mic = add_default({"Desk mic", platform::StreamConfig{48000, 1, SampleFormat::F32}});
  ASSERT_TRUE(start_recording(app.handle()));
  ASSERT_TRUE(wait_playing(*mic));
  auto again = start_recording(app.handle());
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().display(), "Recording error: Already recording");
  ASSERT_TRUE(mic->push_f32({0.25f, 0.5f}));  // the running capture is unaffected
  // A single built stream shows that the refused start opened nothing.
  EXPECT_EQ(mic->streams_built(), 1);
  auto samples = stop_recording(app.handle());
  ASSERT_TRUE(samples);
  EXPECT_EQ(*samples, (std::vector<float>{0.25f, 0.5f}));
  // After the first stop the app is idle, so a second stop is refused and emits no second event.
  auto second = stop_recording(app.handle());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().display(), "Recording error: Not recording");
  EXPECT_EQ(app.events().named("recording-stopped").size(), 1u);
}

TEST_F(CaptureFlow, StartIsRefusedWhileADictationIsProcessed) {
  add_default({"Desk mic"});
  // While a dictation is still in flight the start is refused before anything changes: the buffer,
  // the target and the events are all left as they were.
  app.state().pipeline_in_flight = true;
  app.state().audio_buffer->samples = {0.5f};
  auto r = start_recording(app.handle());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "Recording error: Previous dictation is still being processed");
  EXPECT_FALSE(app.state().is_recording.load());
  EXPECT_EQ(app.state().get_recording_status(), state::RecordingStatus::Idle);
  EXPECT_EQ(app.state().audio_buffer->samples, std::vector<float>{0.5f});
  EXPECT_FALSE(app.state().target_hwnd.get().has_value());
  EXPECT_TRUE(app.events().events().empty());
}

// With no foreground window, the target is stored as 0 with pid 0 rather than left unset.
TEST_F(CaptureFlow, NoForegroundWindowSavesANullTarget) {
  add_default({"Desk mic"});
  windows->window.reset();
  ASSERT_TRUE(start_recording(app.handle()));
  EXPECT_EQ(app.state().target_hwnd.get(), std::optional<std::intptr_t>(0));
  EXPECT_EQ(app.state().target_pid.get(), std::optional<std::uint32_t>(0));
}

// Starts racing from several threads (hotkey, page, tray): one wins, one stream opens.
TEST_F(CaptureFlow, RacingStartsOpenOneStream) {
  auto mic = add_default({"Desk mic"});
  windows->delay = 20ms;
  constexpr int kRacers = 8;
  std::barrier gate(kRacers);
  std::atomic<int> won{0}, refused{0};
  std::vector<std::thread> racers;
  for (int i = 0; i < kRacers; ++i)
    racers.emplace_back([&] {
      // The barrier releases all eight threads at once, so their starts overlap inside the 20 ms
      // window query.
      gate.arrive_and_wait();
      auto r = start_recording(app.handle());
      if (r) ++won;
      else if (r.error().display() == "Recording error: Already recording") ++refused;
    });
  for (auto& t : racers) t.join();
  EXPECT_EQ(won.load(), 1);
  EXPECT_EQ(refused.load(), kRacers - 1);
  ASSERT_TRUE(wait_playing(*mic));
  ASSERT_TRUE(stop_recording(app.handle()));
  // Exactly one stream and one "recording-started" event show that the losing starts built
  // nothing.
  EXPECT_EQ(mic->streams_built(), 1);
  EXPECT_EQ(app.events().named("recording-started").size(), 1u);
}

// A thread starter that throws simulates failing to create the capture thread. The start must roll
// back to idle with no event. Once the starter is restored, a normal start works, which shows that
// nothing stayed claimed.
TEST_F(CaptureFlow, StartThatCannotCreateItsThreadUndoesItself) {
  auto mic = add_default({"Desk mic"});
  detail::set_thread_starter([](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  auto r = start_recording(app.handle());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), AppErrorKind::Recording);
  EXPECT_FALSE(app.state().is_recording.load());
  EXPECT_EQ(app.state().get_recording_status(), state::RecordingStatus::Idle);
  EXPECT_TRUE(app.events().named("recording-started").empty());
  EXPECT_EQ(stop_recording(app.handle()).error().display(), "Recording error: Not recording");

  detail::set_thread_starter(nullptr);
  ASSERT_TRUE(start_recording(app.handle()));
  ASSERT_TRUE(wait_playing(*mic));
  EXPECT_TRUE(stop_recording(app.handle()));
}

// Holds the case name, the fake device script and the exact text expected in the "recording-error"
// event.
struct FailureRow {
  const char* what;
  platform::FakeDeviceScript script;
  std::string recording_error;
};

class CaptureFailures : public CaptureFlow, public ::testing::WithParamInterface<FailureRow> {};

// A capture thread that cannot open its stream reports why and leaves the application idle.
TEST_P(CaptureFailures, EndTheRecordingWithTheReason) {
  add_default(GetParam().script);
  ASSERT_TRUE(start_recording(app.handle()));
  ASSERT_TRUE(app.events().wait_for("recording-error", 2s));
  EXPECT_EQ(app.events().named("recording-error").front().payload, GetParam().recording_error);
  // is_recording may still be set when the event arrives, so the test polls for up to 500 ms
  // before checking.
  for (int i = 0; i < 100 && app.state().is_recording.load(); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(app.state().is_recording.load());
  EXPECT_EQ(app.state().get_recording_status(), state::RecordingStatus::Idle);
  EXPECT_EQ(stop_recording(app.handle()).error().display(), "Recording error: Not recording");
  // A missing input device is reported through "audio-capture-failed", as the next test shows, but
  // these stream failures are not.
  EXPECT_TRUE(app.events().named("audio-capture-failed").empty());
}

// The rows cover an I32 format the capture cannot convert, a device with no supported
// configuration, a failure to build the stream and a failure to play it. Each script field carries
// the message the fake returns.
INSTANTIATE_TEST_SUITE_P(
    Streams, CaptureFailures,
    ::testing::Values(
        FailureRow{"format", {"Mic", platform::StreamConfig{48000, 2, SampleFormat::I32}},
                   "Audio error: Unsupported sample format: I32"},
        FailureRow{"config", {"Mic", std::nullopt},
                   "Audio error: The requested stream configuration is not supported by the device."},
        FailureRow{"build", {"Mic", platform::StreamConfig{48000, 2, SampleFormat::U16}, "Device busy"},
                   "Audio error: Device busy"},
        FailureRow{"play", {"Mic", platform::StreamConfig{48000, 2, SampleFormat::F32}, "", "Stream lost"},
                   "Audio error: Stream lost"}),
    [](const auto& info) { return std::string(info.param.what); });

// With no device at all, the start still succeeds and the capture thread reports the missing
// device. The report names the selected device, or "default" when none is selected. A device added
// afterwards records normally, with no leftover state from the failed attempts.
TEST_F(CaptureFlow, NoInputDeviceIsReportedThenTheNextStartRecords) {
  struct Row {
    std::optional<std::string> selected;
    std::string shown;
  };
  for (const Row& row : {Row{std::nullopt, "default"}, Row{"USB headset", "USB headset"}}) {
    app.events().clear();
    app.state().settings.with([&](auto& s) { s.selected_device = row.selected; });
    ASSERT_TRUE(start_recording(app.handle()));
    ASSERT_TRUE(app.events().wait_for("recording-error", 2s));
    EXPECT_EQ(app.events().named("audio-capture-failed").at(0).payload,
              (nlohmann::json{{"reason", "no_input_device"}, {"selected", row.shown}}));
    EXPECT_EQ(app.events().named("recording-error").at(0).payload, "Audio error: No input device found");
    for (int i = 0; i < 100 && app.state().is_recording.load(); ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(stop_recording(app.handle()).error().display(), "Recording error: Not recording");
  }
  auto mic = add_default({"Desk mic"});
  ASSERT_TRUE(start_recording(app.handle()));
  ASSERT_TRUE(wait_playing(*mic));
  ASSERT_TRUE(mic->push_f32({0.5f, 0.5f}));
  auto samples = stop_recording(app.handle());
  ASSERT_TRUE(samples);
  EXPECT_EQ(*samples, std::vector<float>{0.5f});
}

// The selected device is looked up by name among the readable names. An unknown name falls back to
// the host default, as the sample rate returning to 48000 shows.
TEST_F(CaptureFlow, SelectedDeviceIsUsedAndAMissingOneFallsBackToDefault) {
  auto builtin = add_default({"Built-in", platform::StreamConfig{48000, 1, SampleFormat::F32}});
  host->add_device({std::nullopt});  // a name that cannot be read is skipped
  auto usb = host->add_device({"USB headset", platform::StreamConfig{16000, 1, SampleFormat::U16}});

  app.state().settings.with([](auto& s) { s.selected_device = "USB headset"; });
  ASSERT_TRUE(start_recording(app.handle()));
  ASSERT_TRUE(wait_playing(*usb));
  EXPECT_FALSE(builtin->has_playing_stream());
  ASSERT_TRUE(usb->push_u16({65535, 0}));
  // On the selected U16 device, 65535 converts to 1 and 0 converts to -1.
  EXPECT_EQ(*stop_recording(app.handle()), (std::vector<float>{1.0f, -1.0f}));
  EXPECT_EQ(app.state().sample_rate.get(), 16000u);

  app.state().settings.with([](auto& s) { s.selected_device = "Unplugged mic"; });
  ASSERT_TRUE(start_recording(app.handle()));
  ASSERT_TRUE(wait_playing(*builtin));
  EXPECT_TRUE(stop_recording(app.handle()));
  EXPECT_EQ(app.state().sample_rate.get(), 48000u);
}

// A stream that fails while playing keeps the recording: one event, and stop returns what came before.
TEST_F(CaptureFlow, StreamErrorsWhileRecordingAreReportedOnce) {
  auto mic = add_default({"Desk mic", platform::StreamConfig{48000, 1, SampleFormat::F32}});
  ASSERT_TRUE(start_recording(app.handle()));
  ASSERT_TRUE(wait_playing(*mic));
  ASSERT_TRUE(mic->push_f32({0.1f, 0.2f}));
  ASSERT_TRUE(mic->push_error("device unplugged"));
  // The second, identical error adds no event.
  ASSERT_TRUE(mic->push_error("device unplugged"));
  const auto errors = app.events().named("recording-error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].payload,
            "Microphone stream failed mid-recording: device unplugged. Press the hotkey to stop — audio captured so "
            "far will still be transcribed.");
  EXPECT_TRUE(app.state().is_recording.load());
  EXPECT_EQ(app.state().get_recording_status(), state::RecordingStatus::Recording);
  auto samples = stop_recording(app.handle());
  ASSERT_TRUE(samples);
  EXPECT_EQ(*samples, (std::vector<float>{0.1f, 0.2f}));
}

// A stop that comes before the stream has delivered anything still succeeds, with an empty result
// and a count of 0.
TEST_F(CaptureFlow, StopRightAfterStartReturnsNothing) {
  add_default({"Desk mic"});
  ASSERT_TRUE(start_recording(app.handle()));
  auto samples = stop_recording(app.handle());
  ASSERT_TRUE(samples);
  EXPECT_TRUE(samples->empty());
  EXPECT_EQ(app.events().named("recording-stopped").back().payload, 0);
}
