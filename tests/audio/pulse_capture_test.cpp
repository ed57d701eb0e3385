// Recording through the real PulseAudio daemon that scripts/lib/with-services.sh starts: its
// default source is the monitor of the 48 kHz stereo null sink "mic", into which the tests play
// espeak-ng speech with paplay.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "audio/capture.hpp"
#include "audio/devices.hpp"
#include "audio/resample.hpp"
#include "platform/audio_input.hpp"
#include "support/services.hpp"
#include "support/test_app.hpp"

using namespace std::chrono_literals;
using testing_support::TempDir;
using testing_support::TestApp;

namespace {

int sh(const std::string& command) { return std::system(command.c_str()); }

bool pulse_available() { return sh("pactl info >/dev/null 2>&1") == 0; }

double rms(const std::vector<float>& x) {
  double s = 0;
  for (float v : x) s += double(v) * v;
  return x.empty() ? 0 : std::sqrt(s / double(x.size()));
}

// Seconds of a WAV file written by espeak-ng (a plain 44-byte header).
double wav_seconds(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  char header[44];
  f.read(header, 44);
  std::uint32_t rate, byte_rate;
  std::memcpy(&rate, header + 24, 4);
  std::memcpy(&byte_rate, header + 28, 4);
  return double(std::filesystem::file_size(p) - 44) / byte_rate;
}

std::filesystem::path speech(const TempDir& dir) {
  const auto wav = dir.path() / "speech.wav";
  EXPECT_EQ(sh("espeak-ng -w '" + wav.string() +
               "' 'Sayloom records the microphone and turns speech into text for the window in front.'"),
            0);
  return wav;
}

class PulseCapture : public ::testing::Test {
protected:
  void SetUp() override {
    platform::set_audio_host(nullptr);  // the PulseAudio host
    audio::capture::set_desktop_windows(nullptr);
  }
};

}  // namespace

TEST_F(PulseCapture, DeviceListShowsTheTestSourceAsDefault) {
  SAYLOOM_REQUIRE_SERVICE(pulse_available(), "PulseAudio");
  auto list = audio::get_audio_devices();
  ASSERT_TRUE(list) << list.error().display();
  auto d = platform::audio_host()->default_input_device();
  ASSERT_TRUE(d);
  const auto default_name = d->name();
  ASSERT_TRUE(default_name);
  EXPECT_EQ(*default_name, "Monitor of Null Output");  // the description, not the server's "mic.monitor"
  int defaults = 0;
  for (const auto& e : *list) defaults += e.is_default && e.name == *default_name;
  EXPECT_EQ(defaults, 1) << nlohmann::ordered_json(*list).dump();
  auto config = d->default_input_config();
  ASSERT_TRUE(config);
  EXPECT_EQ(config->sample_rate, 48000u);
  EXPECT_EQ(config->channels, 2);
}

TEST_F(PulseCapture, SpeechArrivesAsSixteenKilohertzMonoWithLevels) {
  SAYLOOM_REQUIRE_SERVICE(pulse_available(), "PulseAudio");
  TestApp app;
  TempDir dir;
  const auto wav = speech(dir);
  const double speech_s = wav_seconds(wav);
  ASSERT_GT(speech_s, 2.0);

  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(audio::capture::start_recording(app.handle()));
  // A pause before and after the speech, as a person leaves them.
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(sh("paplay --device=mic '" + wav.string() + "'"), 0);
  std::this_thread::sleep_for(300ms);
  auto samples = audio::capture::stop_recording(app.handle());
  const double wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_TRUE(samples) << samples.error().display();

  const std::uint32_t rate = app.state().sample_rate.get();
  ASSERT_EQ(rate, 48000u);
  const double recorded_s = double(samples->size()) / rate;
  EXPECT_GT(recorded_s, speech_s);
  EXPECT_LT(recorded_s, wall_s + 0.1);
  EXPECT_GT(rms(*samples), 0.005) << "silence recorded";
  EXPECT_TRUE(app.events().named("recording-error").empty());

  auto audio16 = audio::resample::resample_to_16khz_mono(*samples, rate);
  ASSERT_TRUE(audio16);
  const std::size_t n = samples->size();
  EXPECT_EQ(audio16->size(), n / 1026 * 342 + static_cast<std::size_t>(std::ceil((n % 1026) / 3.0)));
  EXPECT_GT(rms(*audio16), 0.005);

  const auto levels = app.events().named("audio-level");
  ASSERT_GT(levels.size(), static_cast<std::size_t>(recorded_s * 10)) << "levels missing";
  // At most one per 50 ms over the whole recording.
  EXPECT_LE(levels.size(), static_cast<std::size_t>(wall_s * 20) + 1);
  double loudest = 0;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    loudest = std::max(loudest, levels[i].payload.get<double>());
    // The times are when the events were received, not when the capture timed them: a callback
    // thread held up on a loaded machine brings one closer to the next (41 ms were seen). Blocks
    // come every 20 ms, so an event per block would still be caught here; the exact 50 ms rule is
    // tested with given times in the capture's unit tests.
    if (i > 0) {
      EXPECT_GE(levels[i].at - levels[i - 1].at, 30ms) << "level events " << i - 1 << " and " << i;
    }
  }
  EXPECT_GT(loudest, 0.01);
  EXPECT_LE(loudest, 1.0);
}

namespace {

// A PulseAudio daemon of this test's own, started like the shared one, so that stopping it
// disturbs no other suite. The process talks to it through PULSE_SERVER.
class PrivatePulse {
public:
  PrivatePulse() {
    std::filesystem::create_directories(dir_.path() / "home");
    std::filesystem::create_directories(dir_.path() / "pulse");
    std::filesystem::permissions(dir_.path(), std::filesystem::perms::owner_all);
    env_ = "XDG_RUNTIME_DIR='" + dir_.path().string() + "' PULSE_RUNTIME_PATH='" + (dir_.path() / "pulse").string() +
           "' HOME='" + (dir_.path() / "home").string() + "' PULSE_SERVER='" + server() + "' ";
    if (const char* s = std::getenv("PULSE_SERVER")) old_server_ = s;
    ::setenv("PULSE_SERVER", server().c_str(), 1);
  }
  ~PrivatePulse() {
    kill();
    if (old_server_) ::setenv("PULSE_SERVER", old_server_->c_str(), 1);
    else ::unsetenv("PULSE_SERVER");
  }

  bool start() {
    sh(env_ + "pulseaudio -D --exit-idle-time=-1 --disallow-exit -n --load=module-native-protocol-unix "
              "--load='module-null-sink sink_name=mic rate=48000 channels=2' --load=module-always-sink "
              ">/dev/null 2>&1");
    for (int i = 0; i < 100; ++i) {
      if (sh(env_ + "pactl info >/dev/null 2>&1") == 0)
        return sh(env_ + "pactl set-default-source mic.monitor >/dev/null 2>&1") == 0;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  void kill() { sh(env_ + "pulseaudio --kill >/dev/null 2>&1"); }
  // The environment prefix that points a command at this daemon.
  std::string env() const { return env_; }

private:
  std::string server() const { return "unix:" + (dir_.path() / "pulse" / "native").string(); }
  TempDir dir_;
  std::string env_;
  std::optional<std::string> old_server_;
};

}  // namespace

// The daemon goes away mid-recording: the recording keeps what it had and says so once; a start
// while it is gone finds no microphone; once it is back, recording works again.
TEST_F(PulseCapture, DaemonStoppedMidRecording) {
  SAYLOOM_REQUIRE_SERVICE(sh("command -v pulseaudio >/dev/null") == 0, "PulseAudio");
  PrivatePulse pulse;
  ASSERT_TRUE(pulse.start());
  TestApp app;
  TempDir dir;
  const auto wav = speech(dir);

  ASSERT_TRUE(audio::capture::start_recording(app.handle()));
  ASSERT_TRUE(app.events().wait_for("audio-level", 3s, 5));
  pulse.kill();
  ASSERT_TRUE(app.events().wait_for("recording-error", 5s));
  std::this_thread::sleep_for(200ms);
  const auto errors = app.events().named("recording-error");
  ASSERT_EQ(errors.size(), 1u);
  const auto text = errors[0].payload.get<std::string>();
  EXPECT_TRUE(text.starts_with("Microphone stream failed mid-recording: ")) << text;
  EXPECT_TRUE(app.state().is_recording.load());
  auto kept = audio::capture::stop_recording(app.handle());
  ASSERT_TRUE(kept) << kept.error().display();
  EXPECT_GT(kept->size(), 48000u / 10);

  app.events().clear();
  ASSERT_TRUE(audio::capture::start_recording(app.handle()));
  ASSERT_TRUE(app.events().wait_for("recording-error", 5s));
  EXPECT_EQ(app.events().named("audio-capture-failed").at(0).payload,
            (nlohmann::json{{"reason", "no_input_device"}, {"selected", "default"}}));
  EXPECT_EQ(app.events().named("recording-error").at(0).payload, "Audio error: No input device found");
  for (int i = 0; i < 100 && app.state().is_recording.load(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(app.state().is_recording.load());

  ASSERT_TRUE(pulse.start());
  app.events().clear();
  ASSERT_TRUE(audio::capture::start_recording(app.handle()));
  ASSERT_TRUE(app.events().wait_for("audio-level", 5s));
  ASSERT_EQ(sh(pulse.env() + "paplay --device=mic '" + wav.string() + "'"), 0);
  auto again = audio::capture::stop_recording(app.handle());
  ASSERT_TRUE(again) << again.error().display();
  EXPECT_GT(rms(*again), 0.005);
  EXPECT_TRUE(app.events().named("recording-error").empty());
}
