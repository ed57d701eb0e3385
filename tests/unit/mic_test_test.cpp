// The microphone test's answers for the cases that need no engine: what it returns and which events
// it sends, through the application's command table.
#include <gtest/gtest.h>

#include "hotkeys/pipeline_services.hpp"
#include "support/command_call.hpp"
#include "support/test_app.hpp"

using testing_support::call_command;
using testing_support::TestApp;

namespace {
// Installs pipeline services whose recording result and Parakeet download state the test sets. The
// destructor restores the defaults so later tests see the normal services.
struct MicScene {
  TestApp app;
  std::optional<std::vector<float>> captured;  // none: no recording runs
  bool parakeet_downloaded = false;

  MicScene() {
    auto s = hotkeys::default_pipeline_services();
    // Stopping yields the captured samples, or the recording error the first case expects when
    // captured holds no value.
    s.stop_recording = [this](const shell::AppHandle&) -> Result<std::vector<float>> {
      if (!captured) return fail(AppError::recording("Not recording"));
      return *captured;
    };
    s.parakeet_is_downloaded = [this] { return parakeet_downloaded; };
    hotkeys::set_pipeline_services(std::move(s));
    // At 48000 samples per second, the 48000-sample recordings below last one second.
    app.state().sample_rate.set(48000);
  }
  ~MicScene() { hotkeys::set_pipeline_services(hotkeys::default_pipeline_services()); }
  shell::Answer run() { return call_command(app, "run_test_transcription"); }
};
}  // namespace

TEST(MicTest, AnswersWithoutAnEngine) {
  struct Case {
    const char* name;
    std::function<void(MicScene&)> setup;
    shell::Answer answer;
    std::vector<std::string> events;
  };
  // An empty recording is answered with zeros and no transcription, while a one-second recording
  // reaches the engine step and fails with Model not loaded; only the Parakeet case also sends
  // transcription-complete after failing.
  const std::vector<Case> cases{
      {"no recording", [](MicScene&) {}, std::unexpected(std::string("Recording error: Not recording")), {}},
      {"an empty recording",
       [](MicScene& s) { s.captured = std::vector<float>{}; },
       nlohmann::ordered_json{{"text", ""}, {"audio_captured", false}, {"rms", 0.0}, {"audio_seconds", 0.0}},
       {"transcription-complete"}},
      {"Whisper without a model",
       [](MicScene& s) { s.captured = std::vector<float>(48000, 0.1f); },
       std::unexpected(std::string("Model not loaded")),
       {"transcribing"}},
      {"Parakeet not downloaded",
       [](MicScene& s) {
         s.captured = std::vector<float>(48000, 0.1f);
         s.app.state().settings.with([](settings::AppSettings& x) { x.asr_engine = AsrEngineKind::Parakeet; });
       },
       std::unexpected(std::string("Model not loaded")),
       {"transcribing", "transcription-complete"}},
  };
  for (const auto& c : cases) {
    // A fresh scene per case, so services, settings and recorded events start over.
    MicScene s;
    c.setup(s);
    EXPECT_EQ(s.run(), c.answer) << c.name;
    EXPECT_EQ(s.app.events().names(), c.events) << c.name;
    // Each transcription-complete event sent in these cases must carry an empty payload.
    for (const auto& e : s.app.events().named("transcription-complete")) EXPECT_EQ(e.payload, "") << c.name;
  }
}
