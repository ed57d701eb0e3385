/*
 * Drives the microphone-list and recording commands through the test app against a fake audio host
 * installed process-wide, and checks the answers against the JSON rows and error texts the pages
 * expect. The host is removed at the end so later tests do not record from it.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "audio/capture.hpp"
#include "platform/fake_audio_input.hpp"
#include "shell/command_table.hpp"
#include "support/command_call.hpp"
#include "support/test_app.hpp"

using nlohmann::json;
using shell::Answer;

namespace {
Answer call(testing_support::TestApp& app, const std::string& name) { return testing_support::call_command(app, name); }
}  // namespace

// The pages' recording commands and microphone list answer in the pages' shapes.
TEST(AudioCommands, RecordingAndDeviceRowsAnswerInPageShape) {
  testing_support::TestApp app;
  auto host = std::make_shared<platform::FakeAudioHost>();
  // Only this device gets an explicit stream config, and it is made the default so recording opens
  // it.
  auto mic = host->add_device({"Desk mic", platform::StreamConfig{16000, 1, platform::SampleFormat::F32}});
  host->add_device({"USB headset"});
  host->set_default(mic);
  platform::set_audio_host(host);
  audio::capture::set_desktop_windows(nullptr);

  EXPECT_EQ(call(app, "get_audio_devices"),
            Answer(nlohmann::ordered_json::array({{{"name", "Desk mic"}, {"is_default", true}},
                                                  {{"name", "USB headset"}, {"is_default", false}}})));
  EXPECT_EQ(call(app, "stop_recording"), Answer(std::unexpected("Recording error: Not recording")));
  EXPECT_EQ(call(app, "start_recording"), Answer(json(nullptr)));
  // start_recording can answer before its stream plays; polling up to 400 times every 5 ms, about
  // two seconds, waits for it so the pushed samples are captured.
  for (int i = 0; i < 400 && !mic->has_playing_stream(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(mic->push_f32({0.5f, -0.25f}));
  EXPECT_EQ(call(app, "start_recording"), Answer(std::unexpected("Recording error: Already recording")));
  // The samples pushed above come back as a JSON array of numbers, in order.
  EXPECT_EQ(call(app, "stop_recording"), Answer(json::array({0.5, -0.25})));
  platform::set_audio_host(nullptr);
}
