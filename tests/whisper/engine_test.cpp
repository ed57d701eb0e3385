/*
 * Integration tests that load the test model on the CPU and run it through the engine's
 * transcribe, transcribe_with_vocab, transcribe_live and warmup calls. Each test loads its own
 * engine through cpu_engine and checks both the returned transcript and the log lines that
 * LogCapture collects while it is alive. Captures are created before the calls whose lines matter
 * and cleared between phases. Silence and empty input are shown never to build a whisper state,
 * and one test checks which thread whisper.cpp's work runs on.
 */
#include <gtest/gtest.h>

#include <whisper.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "support/test_app.hpp"
#include "whisper/audio_fixtures.hpp"
#include "whisper/cleanup.hpp"
#include "whisper/engine.hpp"
#include "whisper/log_capture.hpp"

using namespace whisper::engine;
using testing_support::LogCapture;

namespace {
// Path of the test model, set by the build.
const std::string kModel = SAYLOOM_TEST_MODEL;

// A failed load records a test failure with its error text and returns null, so each test still
// stops at its own ASSERT_TRUE.
std::shared_ptr<WhisperEngine> cpu_engine() {
  auto e = load(kModel, false);
  EXPECT_TRUE(e) << e.error().display();
  return e ? *e : nullptr;
}
}  // namespace

TEST(WhisperEngine, LoadsOnCpuAndTranscribesTheGeneratedModel) {
  // Created before the load so that the load's own success line is captured.
  LogCapture logs;
  auto engine = cpu_engine();
  ASSERT_TRUE(engine);
  EXPECT_EQ(engine->backend, "CPU");
  EXPECT_FALSE(engine->use_gpu);
  EXPECT_FALSE(engine->flash_attn);
  EXPECT_TRUE(logs.contains("Whisper model loaded successfully (backend=CPU, flash_attn=false)"));

  const auto audio = testing_support::tone_with_noise(2.0);
  auto result = transcribe(*engine, audio, "en");
  ASSERT_TRUE(result) << result.error().display();
  EXPECT_FALSE(result->detected_language);
  EXPECT_GE(result->voiced_seconds, 0.0);
  // Cleaning the returned text again changes nothing, which shows that trimming and
  // leading-punctuation stripping already ran.
  EXPECT_EQ(result->text, strip_leading_punctuation(trim_whitespace(result->text)));  // output is cleaned
  // The expected count comes from the same rule and core detection the engine uses.
  const int threads = thread_count(available_cores(), false);
  // Two seconds at 16000 samples per second is 32000 samples.
  EXPECT_TRUE(logs.contains("[Pipeline Timing] Audio duration: 32000 samples = 2.00s"));
  EXPECT_TRUE(logs.contains("n_threads=" + std::to_string(threads) + " (gpu=false)"));
  EXPECT_TRUE(logs.contains("[Pipeline Timing] >>> Whisper inference (state.full()) completed in"));
  // The same engine serves a second call: each call has its own state.
  auto again = transcribe(*engine, audio, "en");
  ASSERT_TRUE(again);
  // Equal text on a repeat call shows that nothing from the first run carries into the second.
  EXPECT_EQ(again->text, result->text);
}

TEST(WhisperEngine, AutoLanguageReportsWhatWhisperDetected) {
  auto engine = cpu_engine();
  ASSERT_TRUE(engine);
  const auto audio = testing_support::tone_with_noise(1.5);
  auto detected = transcribe(*engine, audio, "auto");
  ASSERT_TRUE(detected) << detected.error().display();
  // A tone may decode to no text, so a language is required only when text comes back;
  // whisper_lang_id gives a non-negative id only for a code whisper knows.
  if (!detected->text.empty()) {
    ASSERT_TRUE(detected->detected_language);
    EXPECT_GE(whisper_lang_id(detected->detected_language->c_str()), 0);
  }
  auto fixed = transcribe(*engine, audio, "de");
  ASSERT_TRUE(fixed);
  // With a fixed language, nothing is reported as detected.
  EXPECT_FALSE(fixed->detected_language);
}

TEST(WhisperEngine, SilenceAndEmptyAudioNeverReachWhisper) {
  auto engine = cpu_engine();
  ASSERT_TRUE(engine);
  LogCapture logs;
  auto empty = transcribe(*engine, std::vector<float>{}, "en");
  ASSERT_TRUE(empty);
  // Empty audio gives the default transcript, not an error.
  EXPECT_EQ(*empty, WhisperTranscript{});
  EXPECT_TRUE(logs.contains("[Whisper::transcribe] Empty audio, returning empty string"));

  // One second of zeros has an RMS of 0, below the threshold. The missing state log shows
  // whisper.cpp is never reached, even with a vocabulary.
  auto zeros = transcribe_with_vocab(*engine, std::vector<float>(16000, 0.0f), {"turbine"}, "en");
  ASSERT_TRUE(zeros);
  EXPECT_EQ(*zeros, WhisperTranscript{});
  EXPECT_TRUE(logs.contains("[Whisper::transcribe_with_vocab] Audio RMS very low (0.000000), treating as silence"));
  EXPECT_FALSE(logs.contains("Whisper state created"));

  // Exactly at the threshold the buffer is transcribed; just below it is not.
  logs.clear();
  // At exactly 0.005 the RMS equals the threshold, so a state is built; at 0.0049 it is below the
  // threshold and none is built.
  ASSERT_TRUE(transcribe(*engine, std::vector<float>(16000, 0.005f), "en"));
  EXPECT_TRUE(logs.contains("Whisper state created"));
  logs.clear();
  ASSERT_TRUE(transcribe(*engine, std::vector<float>(16000, 0.0049f), "en"));
  EXPECT_FALSE(logs.contains("Whisper state created"));

  auto live = transcribe_live(*engine, std::vector<float>(8000, 0.0f), "en");
  ASSERT_TRUE(live);
  // The live path also returns an empty string for silence.
  EXPECT_EQ(*live, "");
}

TEST(WhisperEngine, VocabularyPromptIsLoggedAndEmptyVocabularyIsPlainTranscribe) {
  auto engine = cpu_engine();
  ASSERT_TRUE(engine);
  const auto audio = testing_support::tone_with_noise(1.0);
  LogCapture logs;
  ASSERT_TRUE(transcribe_with_vocab(*engine, audio, {"turbine", "gasket"}, "fr"));
  // A non-English vocabulary prompt is the joined terms alone, and the log names the language and
  // the term count.
  EXPECT_TRUE(logs.contains("[Whisper] Using vocab prompt (lang=fr, 2 terms): turbine, gasket"));
  EXPECT_TRUE(logs.contains("[Whisper::transcribe_with_vocab] Final result"));
  logs.clear();
  // An empty vocabulary goes through plain transcribe: its lines carry the transcribe tag, and
  // none carry the vocab one.
  ASSERT_TRUE(transcribe_with_vocab(*engine, audio, {}, "en"));
  EXPECT_TRUE(logs.contains("[Whisper::transcribe] Final result"));
  EXPECT_FALSE(logs.contains("[Whisper::transcribe_with_vocab]"));
}

TEST(WhisperEngine, LiveTranscriptionAgreesWithTheFullOneAndLogsNothing) {
  auto engine = cpu_engine();
  ASSERT_TRUE(engine);
  const auto audio = testing_support::tone_with_noise(1.0, 0.2f, 11);
  auto full = transcribe(*engine, audio, "en");
  ASSERT_TRUE(full);
  // Created only after the full run, so the captured lines come from the live call alone.
  LogCapture logs;
  auto live = transcribe_live(*engine, audio, "en");
  ASSERT_TRUE(live) << live.error().display();
  EXPECT_EQ(*live, full->text);
  // The live path logs no engine or timing lines at all.
  for (const auto& l : logs.lines()) EXPECT_EQ(l.find("[Whisper"), std::string::npos) << l;
  EXPECT_FALSE(logs.contains("[Pipeline Timing]"));
}

// glibc keeps each thread's malloc arena at its peak: states built on whichever pool thread a caller
// runs on would hold a state's worth of memory per pool thread. So whisper.cpp's work for one engine
// runs on one thread of the engine's own, whoever calls.
TEST(WhisperEngine, EveryCallOfOneEngineDecodesOnOneThreadOfItsOwn) {
  auto engine = cpu_engine();
  ASSERT_TRUE(engine);
  const auto audio = testing_support::tone_with_noise(1.0);
  LogCapture logs;
  std::set<std::size_t> callers;
  // Each thread is joined before the next one starts, so the calls never overlap and only the
  // calling thread differs.
  for (int i = 0; i < 3; ++i)
    std::thread([&] {
      // The system thread id, the same kind of id the capture records for each line.
      callers.insert(static_cast<std::size_t>(::gettid()));
      EXPECT_TRUE(transcribe(*engine, audio, "en"));
      EXPECT_TRUE(transcribe_live(*engine, audio, "en"));
    }).join();
  // whisper.cpp names the function that builds a state in its log lines.
  const auto decoding = logs.threads_logging("whisper_init_state");
  // Every state for this engine must be built on a single thread.
  ASSERT_EQ(decoding.size(), 1u) << "whisper.cpp states were built on " << decoding.size() << " threads";
  // That thread must be none of the callers, so the work runs on the engine's own thread.
  EXPECT_FALSE(callers.contains(*decoding.begin()));
  // Three threads times two calls each make six states, and each state logs its kv size once.
  EXPECT_EQ(logs.count("whisper_init_state: kv self size"), 6u) << "one state per call";
}

TEST(WhisperEngine, FileThatIsNotAModelFailsToLoad) {
  testing_support::TempDir dir;
  const auto bogus = dir.path() / "ggml-tiny.bin";
  std::ofstream(bogus) << "definitely not a model";
  // A file that is not a model and a path that does not exist fail with the same message.
  for (const auto& path : {bogus, dir.path() / "missing.bin"}) {
    auto e = load(path.string(), false);
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().display(), "Whisper error: Failed to load model: Failed to create a new whisper context.");
  }
}

TEST(WhisperEngine, WarmupOnACpuEngineDoesNothing) {
  auto engine = cpu_engine();
  ASSERT_TRUE(engine);
  LogCapture logs;
  warmup(*engine);
  // On a CPU engine, warmup returns without logging anything.
  EXPECT_TRUE(logs.lines().empty());
}
