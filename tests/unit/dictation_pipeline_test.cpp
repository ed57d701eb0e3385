/*
 * Drives dictation_pipeline end to end with every outside effect swapped for a recording stub:
 * scripted Whisper outcomes, captured audio, paste, clipboard, text processing and crash reports.
 * PipelineScene installs these stubs as the process-wide pipeline services when it is built and
 * puts the defaults back when it is destroyed, so each test gets a fresh scene. Tests then change
 * app state or settings, queue the outcomes each job call should give, run once or several times,
 * and check the emitted event names, delivered text, saved settings and GPU fallback counters. The
 * last tables pin down the pure helpers for capture stalls, suspicious GPU results and word
 * counting.
 */
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "hotkeys/gpu_fallback.hpp"
#include "hotkeys/pipeline_run.hpp"
#include "hotkeys/word_count.hpp"
#include "settings/settings_file.hpp"
#include "settings_actions/gpu_settings.hpp"
#include "support/log_capture.hpp"
#include "support/stand_in_engine.hpp"
#include "support/test_app.hpp"

using namespace hotkeys;
using testing_support::TestApp;

namespace {

// Scripted Whisper jobs: each call pops the next outcome.
class ScriptedJobs : public TranscriptionJobs {
public:
  // A test must queue one step for each Whisper call it expects; each call takes the front step
  // and passes it the job it was given.
  std::deque<std::function<WhisperOutcome(const WhisperJob&)>> whisper_script;
  // Steps for the CPU retry after a GPU failure, used the same way as whisper_script.
  std::deque<std::function<WhisperOutcome()>> cpu_script;
  // Every job the pipeline sent, so tests can check fields such as use_gpu on the last call.
  std::vector<WhisperJob> whisper_calls;
  int cpu_calls = 0;

  std::future<WhisperOutcome> whisper(WhisperJob job) override {
    whisper_calls.push_back(job);
    auto step = whisper_script.front();
    whisper_script.pop_front();
    // The future is already satisfied, so the pipeline's wait returns at once with the scripted
    // outcome.
    return ready(step(job));
  }
  std::future<WhisperOutcome> cpu_fallback(std::string, std::vector<float>, std::vector<std::string>,
                                           std::string) override {
    ++cpu_calls;
    auto step = cpu_script.front();
    cpu_script.pop_front();
    return ready(step());
  }
  std::future<ParakeetOutcome> parakeet(ParakeetJob) override {
    // No test here goes down the Parakeet path; it answers with an error if it is reached.
    return ready(ParakeetOutcome(AppError::parakeet("unused")));
  }
  template <typename T>
  static std::future<T> ready(T v) {
    std::promise<T> p;
    p.set_value(std::move(v));
    return p.get_future();
  }
};

WhisperOutcome text(std::string t) {
  return JobSuccess<WhisperEnginePtr>{{std::move(t), 1.0, std::nullopt}, testing_support::stand_in_whisper_engine()};
}

struct PipelineScene {
  TestApp app;
  std::shared_ptr<ScriptedJobs> jobs = std::make_shared<ScriptedJobs>();
  // The 0.1 level keeps the capture from counting as silent; at 16 kHz the 48000 samples give the
  // 3.0 s seen in the crash context.
  std::vector<float> captured = std::vector<float>(16000 * 3, 0.1f);  // 3 s of loud audio at 16 kHz
  std::vector<std::string> delivered, clipboard;
  std::vector<std::string> processed_inputs;
  std::optional<AppError> processing_error;
  int crash_reports = 0;
  TranscriptionCrash last_crash;

  PipelineScene() {
    app.state().sample_rate.set(16000);
    // The pipeline shows this model as Tiny English and treats it as English-only, which the
    // language test depends on.
    app.state().model_path.set(std::string("/models/ggml-tiny.en.bin"));
    auto s = default_pipeline_services();
    // Returns captured as it is when the pipeline stops recording, so a test may change captured
    // after the scene is built.
    s.stop_recording = [this](const shell::AppHandle&) -> Result<std::vector<float>> { return captured; };
    // Passes the audio through unchanged, so the sample rate set in state alone decides the audio
    // duration.
    s.resample_to_16khz_mono = [](const std::vector<float>& in, std::uint32_t) -> Result<std::vector<float>> {
      return in;
    };
    s.jobs = jobs;
    s.paste_text = [this](const shell::AppHandle&, const std::string& t) -> Result<paste::PasteReport> {
      delivered.push_back(t);
      return paste::PasteReport{};
    };
    // With type-out off, delivery goes through paste_text, which records into delivered.
    s.prefers_type_out = [](const shell::AppHandle&) { return false; };
    s.set_clipboard_text = [this](const shell::AppHandle&, const std::string& t) -> Result<void> {
      clipboard.push_back(t);
      return {};
    };
    // Records what was sent for processing; fails with processing_error when one is set, otherwise
    // answers "Processed: " plus the text.
    s.process_text = [this](const shell::AppHandle&, const std::string& provider, const std::string& mode,
                            const std::string& t, const std::optional<std::string>&) -> Result<ProcessedText> {
      processed_inputs.push_back(t);
      if (processing_error) return fail(*processing_error);
      return ProcessedText{"Processed: " + t, mode, provider, "gpt-x", 1, 2, 3, nullptr};
    };
    s.send_crash_report = [this](const shell::AppHandle&, TranscriptionCrash c) {
      ++crash_reports;
      last_crash = std::move(c);
    };
    // No real waiting, so retries and pauses in the pipeline cost no time.
    s.sleep = [](std::chrono::milliseconds) {};
    // The services are process-wide, so this scene replaces them for every pipeline run until the
    // destructor restores the defaults.
    set_pipeline_services(std::move(s));
  }
  ~PipelineScene() { set_pipeline_services(default_pipeline_services()); }

  Result<void> run() { return dictation_pipeline(app.handle(), "session"); }
  // Event names in emission order, leaving out audio-level events so expected lists need not
  // include them.
  std::vector<std::string> events() const {
    std::vector<std::string> out;
    for (const auto& n : const_cast<TestApp&>(app).events().names())
      if (n != "audio-level") out.push_back(n);
    return out;
  }
};

}  // namespace

TEST(DictationPipeline, EarlyEndsForEmptyAndOverlongCaptures) {
  {
    PipelineScene s;
    // An empty capture ends the run early but still counts as success.
    s.captured.clear();
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.events(), (std::vector<std::string>{"dictation-silent-capture", "pipeline-aborted"}));
  }
  {
    PipelineScene s;
    // A sample rate of 10 keeps the long capture small: 18001 samples / 10 = 1800.1 s, just over
    // the limit.
    s.app.state().sample_rate.set(10);
    s.captured.assign(18001, 0.0f);  // 1800.1 s
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.events(), (std::vector<std::string>{"dictation-too-long", "pipeline-aborted"}));
  }
  {
    PipelineScene s;
    s.app.state().sample_rate.set(10);
    // 18000 / 10 = 1800 s exactly, so the limit is inclusive and transcription starts.
    s.captured.assign(18000, 0.0f);  // exactly 1800 s is transcribed
    // With the GPU off, the empty transcript cannot count as a suspicious GPU result.
    s.app.state().settings.with([](settings::AppSettings& x) { x.use_gpu = false; });
    s.jobs->whisper_script.push_back([](const WhisperJob&) { return text(""); });
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.events().front(), "transcribing");
  }
}

TEST(DictationPipeline, FullRunReplacesProcessesAndDeliversInOrder) {
  PipelineScene s;
  s.app.state().settings.with([](settings::AppSettings& x) {
    // The pair with an empty search text is skipped; the other turns "hello sayloom" into "hello
    // Sayloom" before processing.
    x.replacements = {{"sayloom", "Sayloom"}, {"", "ignored"}};
    x.active_provider = "openai";
    x.active_processing_mode = "clean-up";
  });
  s.jobs->whisper_script.push_back([](const WhisperJob&) { return text("hello sayloom"); });
  // The generation stays 7 during the run, so the engine counts as current and goes back into its
  // slot.
  s.app.state().engine_generation.store(7);
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.events(), (std::vector<std::string>{"transcribing", "transcription-complete", "processing-started",
                                                  "processing-complete", "pipeline-complete", "pipeline-timing"}));
  EXPECT_EQ(s.processed_inputs, std::vector<std::string>{"hello Sayloom"});
  EXPECT_EQ(s.delivered, std::vector<std::string>{"Processed: hello Sayloom"});
  auto done = s.app.events().named("pipeline-complete").at(0).payload;
  EXPECT_EQ(done["text"], "hello Sayloom");
  EXPECT_EQ(done["processed_text"], "Processed: hello Sayloom");
  EXPECT_EQ(done["model"], "Tiny English");
  // Words are counted on the replaced transcript, not on the processed text.
  EXPECT_EQ(done["word_count"], 2);
  EXPECT_TRUE(done.contains("post_processing_ms"));
  EXPECT_EQ(s.app.state().get_recording_status(), state::RecordingStatus::Idle);
  EXPECT_NE(s.app.state().whisper_engine.get(), nullptr);  // the engine went back into its slot
}

TEST(DictationPipeline, StaleEngineIsDroppedAndProcessingFailureDeliversTheTranscript) {
  PipelineScene s;
  s.app.state().settings.with([](settings::AppSettings& x) {
    x.active_provider = "anthropic";
    x.active_processing_mode = "clean-up";
  });
  s.processing_error = AppError::provider("No API key");
  s.jobs->whisper_script.push_back([&s](const WhisperJob&) {
    // A generation that changes while the job runs marks the returned engine as stale, so it is
    // dropped instead of stored.
    s.app.state().engine_generation.fetch_add(1);  // a setting changed mid-transcription
    return text("plain words");
  });
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.app.state().whisper_engine.get(), nullptr);
  // When processing fails, the raw transcript is delivered and the error goes out as its own
  // processing-error event.
  EXPECT_EQ(s.delivered, std::vector<std::string>{"plain words"});
  auto err = s.app.events().named("processing-error");
  ASSERT_EQ(err.size(), 1u);
  EXPECT_EQ(err[0].payload, "Provider error: No API key");
  auto done = s.app.events().named("pipeline-complete").at(0).payload;
  EXPECT_TRUE(done["processed_text"].is_null());
  EXPECT_TRUE(done["provider"].is_null());
}

TEST(DictationPipeline, AutoPasteOffLeavesTheTextOnTheClipboardAndModeOverrideIsConsumed) {
  PipelineScene s;
  // With auto_paste off, the text goes to the clipboard only and nothing is pasted.
  s.app.state().settings.with([](settings::AppSettings& x) { x.auto_paste = false; });
  s.app.state().mode_override.set(std::string("none"));
  s.jobs->whisper_script.push_back([](const WhisperJob&) { return text("on the clipboard"); });
  ASSERT_TRUE(s.run());
  EXPECT_TRUE(s.delivered.empty());
  EXPECT_EQ(s.clipboard, std::vector<std::string>{"on the clipboard"});
  // A mode override applies to one run and is cleared afterwards.
  EXPECT_FALSE(s.app.state().mode_override.get());
}

TEST(DictationPipeline, GpuPanicRetriesOnTheCpuAndSwitchesTheGpuOff) {
  PipelineScene s;
  // A panic on the GPU path triggers one CPU retry, a crash report and a switch-off of use_gpu in
  // the settings.
  s.jobs->whisper_script.push_back([](const WhisperJob&) { return WhisperOutcome(CaughtPanic{"device lost"}); });
  s.jobs->cpu_script.push_back([] { return text("from the cpu"); });
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.delivered, std::vector<std::string>{"from the cpu"});
  EXPECT_FALSE(s.app.state().settings_copy().use_gpu);
  EXPECT_EQ(s.crash_reports, 1);
  EXPECT_EQ(s.last_crash.error_type, "panic");
  EXPECT_EQ(s.last_crash.error_message, "device lost");
  // The context records the model path, the 3.0 s duration, the pipeline step and that the GPU was
  // in use when the panic happened.
  EXPECT_NE(s.last_crash.context_json.find("\"model_name\":\"/models/ggml-tiny.en.bin\",\"audio_duration_s\":3.0,"
                                           "\"pipeline_step\":\"transcription\",\"use_gpu\":true"),
            std::string::npos)
      << s.last_crash.context_json;
  EXPECT_EQ(s.app.events().named("gpu-fallback-cpu").at(0).payload, "GPU transcription failed, used CPU instead");
}

TEST(DictationPipeline, CpuPanicEndsWithOnePipelineError) {
  PipelineScene s;
  // With the GPU already off there is no fallback, so the panic fails the run and the status still
  // goes back to Idle.
  s.app.state().settings.with([](settings::AppSettings& x) { x.use_gpu = false; });
  s.jobs->whisper_script.push_back([](const WhisperJob&) { return WhisperOutcome(CaughtPanic{"boom"}); });
  auto r = s.run();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "Whisper error: Panic: boom");
  EXPECT_EQ(s.app.events().named("pipeline-error").at(0).payload, "Transcription crashed: boom");
  EXPECT_EQ(s.app.state().get_recording_status(), state::RecordingStatus::Idle);
}

TEST(DictationPipeline, ThirdSuspiciousGpuResultSwitchesToCpuForThisSessionOnly) {
  PipelineScene s;
  // Each run gives an empty transcript for 3 s of loud audio on the GPU; the first two only raise
  // the counter, the third also triggers a CPU retry, so only that run queues a CPU step.
  for (int run = 1; run <= 3; ++run) {
    s.jobs->whisper_script.push_back([](const WhisperJob&) { return text(""); });
    if (run == 3) s.jobs->cpu_script.push_back([] { return text("cpu text"); });
    ASSERT_TRUE(s.run()) << run;
  }
  EXPECT_EQ(s.jobs->cpu_calls, 1);
  EXPECT_EQ(s.delivered, std::vector<std::string>{"cpu text"});
  EXPECT_TRUE(s.app.state().gpu_disabled_this_session.load());
  // The saved choice is untouched, so an unrelated settings save cannot make it permanent.
  EXPECT_TRUE(s.app.state().settings_copy().use_gpu);
  // get_use_gpu reports the GPU choice in effect, which the session switch-off overrides, while
  // the saved setting stays true.
  EXPECT_FALSE(settings::get_use_gpu(s.app.handle())) << "the pages see what is in effect";
  s.jobs->whisper_script.push_back([](const WhisperJob&) { return text("next"); });
  ASSERT_TRUE(s.run());
  // Later runs in the same session keep sending jobs with use_gpu false.
  EXPECT_FALSE(s.jobs->whisper_calls.back().use_gpu);
  // The user's own choice ends the switch-off.
  ASSERT_TRUE(settings::set_use_gpu(s.app.handle(), true));
  EXPECT_TRUE(settings::get_use_gpu(s.app.handle()));
  s.jobs->whisper_script.push_back([](const WhisperJob&) { return text("on the gpu again"); });
  ASSERT_TRUE(s.run());
  EXPECT_TRUE(s.jobs->whisper_calls.back().use_gpu);
}

TEST(DictationPipeline, EnglishOnlyModelRefusesAnotherLanguageWithoutAMultilingualModel) {
  PipelineScene s;
  s.app.state().settings.with([](settings::AppSettings& x) { x.language = "de"; });
  auto r = s.run();
  ASSERT_FALSE(r);
  // The language check runs before any Whisper job is sent, so the failure costs no transcription.
  EXPECT_EQ(r.error().display(), "Whisper error: English-only model Tiny English cannot transcribe language 'de'");
  EXPECT_EQ(s.app.events().named("pipeline-error").at(0).payload,
            "Speech language is set to 'de', but the active model (Tiny English) only supports English. Download a "
            "multilingual model in Settings → Models to dictate in de.");
  EXPECT_TRUE(s.jobs->whisper_calls.empty());
}

TEST(DictationPipeline, AGpuPanicFollowedByACpuFailureEndsWithOneError) {
  // Both kinds of CPU failure must end the same way: one pipeline-error carrying the GPU panic,
  // one crash report, and the GPU switched off.
  for (bool cpu_panics : {false, true}) {
    SCOPED_TRACE(cpu_panics ? "the CPU retry panics too" : "the CPU retry returns an error");
    PipelineScene s;
    testing_support::LogCapture logs;
    s.jobs->whisper_script.push_back([](const WhisperJob&) { return WhisperOutcome(CaughtPanic{"device lost"}); });
    s.jobs->cpu_script.push_back([cpu_panics] {
      return cpu_panics ? WhisperOutcome(CaughtPanic{"cpu boom"}) : WhisperOutcome(AppError::whisper("cpu failed"));
    });
    auto r = s.run();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "Whisper error: Panic: device lost");
    EXPECT_EQ(s.events(), (std::vector<std::string>{"transcribing", "pipeline-error"}));
    EXPECT_EQ(s.app.events().named("pipeline-error").at(0).payload, "Transcription crashed (GPU and CPU): device lost");
    EXPECT_EQ(s.app.state().get_recording_status(), state::RecordingStatus::Idle);
    EXPECT_EQ(s.jobs->cpu_calls, 1);
    EXPECT_TRUE(s.delivered.empty());
    EXPECT_EQ(s.crash_reports, 1) << "the retry's own failure is not reported";
    EXPECT_TRUE(logs.has("sayloom_lib::hotkeys", spdlog::level::err, "[Pipeline] CPU fallback also failed"));
    // The GPU stays off, also after a restart.
    EXPECT_FALSE(s.app.state().settings_copy().use_gpu);
    // The switch-off is written to settings.json, so it survives a restart.
    auto saved = settings::read_settings_file(s.app.data_dir() / "settings.json");
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->use_gpu);
  }
}

TEST(DictationPipeline, AGoodGpuResultResetsTheCountersAndSavesOnlyACrashCount) {
  // A good GPU result resets both the suspicious counter and the crash count; settings.json is
  // written only when a nonzero crash count had to be reset.
  for (std::uint32_t crashes : {2u, 0u}) {
    SCOPED_TRACE(crashes);
    PipelineScene s;
    s.app.state().settings.with([crashes](settings::AppSettings& x) { x.gpu_crash_count = crashes; });
    s.app.state().suspicious_gpu_count.set(2);
    s.jobs->whisper_script.push_back([](const WhisperJob&) { return text("words"); });
    ASSERT_TRUE(s.run());
    EXPECT_TRUE(s.jobs->whisper_calls.at(0).use_gpu);
    EXPECT_EQ(s.app.state().suspicious_gpu_count.get(), 0u);
    EXPECT_EQ(s.app.state().settings_copy().gpu_crash_count, 0u);
    const auto file = s.app.data_dir() / "settings.json";
    if (crashes == 0) {
      // Nothing changed from what was saved, so no file is created.
      EXPECT_FALSE(std::filesystem::exists(file)) << "nothing to reset, nothing saved";
    } else {
      auto saved = settings::read_settings_file(file);
      ASSERT_TRUE(saved);
      EXPECT_EQ(saved->gpu_crash_count, 0u);
    }
  }
}

TEST(CaptureStall, Table) {
  // Stall means the press lasted more than twice the audio, the audio is under 5 s and the press
  // is over 2 s; 6.0 against 2.5 meets all three.
  EXPECT_TRUE(is_capture_stall(6.0, 2.5));
  EXPECT_FALSE(is_capture_stall(4.0, 2.5));   // not more than twice the audio
  EXPECT_FALSE(is_capture_stall(11.0, 5.0));  // audio not below 5 s
  EXPECT_FALSE(is_capture_stall(2.0, 0.5));   // press not above 2 s
  // 2.1 exceeds both 2 × 0.5 = 1.0 and the 2 s floor, where 2.0 in the case above does not.
  EXPECT_TRUE(is_capture_stall(2.1, 0.5));
}

// A press held far longer than the audio it gave: the pages hear of the stall, and the empty
// result that follows is not reported a second time as an empty dictation.
TEST(DictationPipeline, AStalledCaptureIsReportedAndHoldsBackTheEmptyResult) {
  for (bool pressed_long : {true, false}) {
    SCOPED_TRACE(pressed_long ? "held 6 s for 2.5 s of audio" : "no stored press time");
    PipelineScene s;
    testing_support::LogCapture logs;
    // 40000 samples / 16000 Hz = 2.5 s, under the 5 s bound of the stall test.
    s.captured.assign(40000, 0.1f);  // 2.5 s at 16 kHz
    s.app.state().settings.with([](settings::AppSettings& x) { x.use_gpu = false; });
    // The press is dated 6 s back, so the measured press time is at least 6 s plus however long
    // the run takes, hence the 60 s upper bound below.
    if (pressed_long) s.app.state().hotkey_pressed_at.set(Clock::now() - std::chrono::seconds(6));
    s.jobs->whisper_script.push_back([](const WhisperJob&) { return text(""); });
    ASSERT_TRUE(s.run());
    // The stored press time is cleared by every run, stalled or not.
    EXPECT_FALSE(s.app.state().hotkey_pressed_at.get()) << "the press time is used up";
    const auto stalled = s.app.events().named("dictation-capture-stalled");
    if (pressed_long) {
      ASSERT_EQ(stalled.size(), 1u);
      EXPECT_EQ(s.events().front(), "dictation-capture-stalled");
      EXPECT_EQ(stalled[0].payload.size(), 2u);
      EXPECT_EQ(stalled[0].payload.at("audio_seconds"), 2.5);
      const double press = stalled[0].payload.at("press_seconds");
      EXPECT_GE(press, 6.0);
      EXPECT_LT(press, 60.0);
      EXPECT_TRUE(logs.has("sayloom_lib::hotkeys", spdlog::level::info, "[Pipeline] Capture stall detected: press="));
      EXPECT_TRUE(logs.has("sayloom_lib::hotkeys", spdlog::level::info, "s, audio=2.50s"));
      // After a reported stall the empty transcript raises no dictation-empty-result event.
      EXPECT_TRUE(s.app.events().named("dictation-empty-result").empty());
    } else {
      EXPECT_TRUE(stalled.empty());
      EXPECT_EQ(s.app.events().named("dictation-empty-result").size(), 1u);
    }
  }
}

TEST(SuspiciousGpuResult, Table) {
  // GPU result, 3 s of audio, empty text, 300 and a level of 0.05 count as suspicious; each case
  // below changes one input and loses that verdict.
  EXPECT_TRUE(is_suspicious_gpu_result(true, 3.0, "", 300, 0.05f));
  EXPECT_FALSE(is_suspicious_gpu_result(true, 3.0, "", 500, 0.05f));
  EXPECT_FALSE(is_suspicious_gpu_result(true, 3.0, "", 300, 0.009f));
  EXPECT_FALSE(is_suspicious_gpu_result(false, 3.0, "", 300, 0.05f));
  // A 1 s clip with only a blank for text is not suspicious.
  EXPECT_FALSE(is_suspicious_gpu_result(true, 1.0, " ", 300, 0.05f));
  EXPECT_FALSE(is_suspicious_gpu_result(true, 3.0, "words", 300, 0.05f));
}

TEST(WordCount, Table) {
  struct Case {
    const char* text;
    std::size_t words;
  } cases[] = {{"hello, world!", 2}, {"...", 0}, {"日本語", 3}, {"abc日本def", 4}, {"", 0}, {"  a\u00a0b ", 2}, {"3 ½", 2}};
  for (const auto& c : cases) EXPECT_EQ(count_words(c.text), c.words) << c.text;
}
