// The Parakeet engine end to end: model folder → sessions → samples → exact text.
#include <gtest/gtest.h>

#include <cmath>

#include <spdlog/sinks/ringbuffer_sink.h>

#include "logging/logger.hpp"
#include "parakeet/engine.hpp"
#include "tiny_model.hpp"

namespace engine = parakeet::engine;

namespace {

// Token table for the tiny model. Index 7 is <unk> and index 8 is <blk>.
const std::vector<std::string> kVocab = {"\xE2\x96\x81hello", ",", "\xE2\x96\x81world", ".", "\xE2\x96\x81I",
                                         "\xE2\x96\x81have", "2", "<unk>", "<blk>"};

// A sine of amplitude 0.2, well above the silence check, so transcription runs on it.
std::vector<float> speech_like(std::size_t n) {
  std::vector<float> s(n);
  for (std::size_t i = 0; i < n; ++i) s[i] = 0.2f * std::sin(0.05f * static_cast<float>(i));
  return s;
}

class ParakeetEngine : public ::testing::Test {
protected:
  // One model folder is written per suite and shared by every test, then deleted in
  // TearDownTestSuite.
  static void SetUpTestSuite() {
    tiny_model::use_built_runtime();
    dir_ = new std::filesystem::path(tiny_model::fresh_dir("engine"));
    // The first number of each pair indexes kVocab: 0 to 6 spell the expected text, with 8, <blk>,
    // between the comma and "world".
    tiny_model::write_model(*dir_, kVocab, 12, {{0, 1}, {1, 0}, {8, 1}, {2, 2}, {3, 1}, {4, 1}, {5, 1}, {6, 1}});
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*dir_);
    delete dir_;
  }
  void SetUp() override {
    if (HasFatalFailure()) return;
    // Log lines go to a 200-line ring buffer for this test. TearDown calls init again without the
    // buffer so later tests do not write into it.
    lines_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(200);
    logging::init("info", lines_);
  }
  void TearDown() override { logging::init("info"); }
  std::vector<std::string> log_lines() { return lines_->last_formatted(); }
  bool logged(const std::string& text) {
    for (const auto& l : log_lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  static std::filesystem::path* dir_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> lines_;
};
std::filesystem::path* ParakeetEngine::dir_ = nullptr;

TEST_F(ParakeetEngine, TranscribesToTheExactTextOnTheCpu) {
  auto e = engine::load(dir_->string(), false);
  ASSERT_TRUE(e) << e.error().display();
  EXPECT_EQ((*e)->requested_ep, "Cpu");
  EXPECT_FALSE((*e)->device_id);
  EXPECT_FALSE(logged("DXGI"));
  EXPECT_TRUE(logged("(requested EP: Cpu)"));

  // 32000 samples at 16 kHz give the 2.0 seconds checked below.
  auto t = engine::transcribe(**e, speech_like(32000));
  ASSERT_TRUE(t) << t.error().display();
  EXPECT_EQ(t->text, "hello, world. I have 2");
  EXPECT_DOUBLE_EQ(t->audio_seconds, 2.0);
  EXPECT_TRUE(logged("[Parakeet::transcribe] Done in "));
}

TEST_F(ParakeetEngine, GpuRequestFallsBackToTheCpuWithoutAdapters) {
  ::unsetenv("SAYLOOM_DML_DEVICE_ID");
  // With no forced device, the DirectML request falls back: no adapters are enumerated here, and
  // device_id stays empty.
  auto e = engine::load(dir_->string(), true);
  ASSERT_TRUE(e) << e.error().display();
  EXPECT_EQ((*e)->requested_ep, "DirectML");
  EXPECT_FALSE((*e)->device_id);
  EXPECT_TRUE(logged("[Parakeet][DML] DXGI enumeration: 0 adapter(s)"));
  EXPECT_TRUE(logged("[Parakeet][DML] No usable DXGI adapter found"));
  EXPECT_TRUE(logged("(requested EP: DirectML)"));
  auto t = engine::transcribe(**e, speech_like(16000));
  ASSERT_TRUE(t) << t.error().display();
  EXPECT_EQ(t->text, "hello, world. I have 2");
}

TEST_F(ParakeetEngine, AForcedAdapterIndexIsKeptEvenWhenNoAdapterHasIt) {
  ::setenv("SAYLOOM_DML_DEVICE_ID", "3", 1);
  // The variable is read during load, so it is cleared right after and does not affect other
  // tests.
  auto e = engine::load(dir_->string(), true);
  ::unsetenv("SAYLOOM_DML_DEVICE_ID");
  ASSERT_TRUE(e) << e.error().display();
  EXPECT_EQ((*e)->device_id, 3u);
  EXPECT_TRUE(logged("[Parakeet][DML] Picked adapter 3"));
  EXPECT_TRUE(logged("(requested EP: DirectML, device_id=3)"));
}

TEST_F(ParakeetEngine, EmptyAndSilentInputGiveTheEmptyTranscriptWithoutInference) {
  auto e = engine::load(dir_->string(), false);
  ASSERT_TRUE(e);
  // This model says something for any input it runs on, so "" proves nothing ran.
  auto empty = engine::transcribe(**e, {});
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, engine::ParakeetTranscript{});
  std::vector<float> square(16000);
  // A square wave of amplitude 0.004 that flips every 40 samples counts as silence, so the empty
  // transcript comes back with no inference.
  for (std::size_t i = 0; i < square.size(); ++i) square[i] = (i / 40) % 2 ? 0.004f : -0.004f;
  auto silent = engine::transcribe(**e, square);
  ASSERT_TRUE(silent);
  EXPECT_EQ(*silent, engine::ParakeetTranscript{});
  EXPECT_TRUE(logged("treating as silence"));
  // Just above the threshold it runs.
  for (auto& s : square) s *= 1.5f;
  // At amplitude 0.006 the same wave passes the silence check and the model runs.
  auto loud = engine::transcribe(**e, square);
  ASSERT_TRUE(loud);
  EXPECT_EQ(loud->text, "hello, world. I have 2");
}

TEST_F(ParakeetEngine, WarmupRunsOnceAndNeverFails) {
  auto e = engine::load(dir_->string(), false);
  ASSERT_TRUE(e);
  // warmup returns nothing, so only its log line shows it ran.
  engine::warmup(**e);
  EXPECT_TRUE(logged("[Parakeet] Warmup complete in "));
}

TEST_F(ParakeetEngine, LoadErrorsCarryTheCoreText) {
  auto empty = tiny_model::fresh_dir("novocab");
  auto e = engine::load(empty.string(), false);
  ASSERT_FALSE(e);
  // The inner config error is wrapped twice, and its text is kept.
  EXPECT_EQ(e.error().display(), "Parakeet error: Failed to load model: Config error: vocab.txt not found in " +
                                     empty.string());
  std::filesystem::remove_all(empty);
}

TEST_F(ParakeetEngine, AMissingRuntimeFailsTheLoadWithAnOnnxRuntimeError) {
  // The process-wide runtime is already loaded by the other tests; a separate process checks the
  // cold path through the same entry point.
  if (std::getenv("SAYLOOM_CHILD_NO_RUNTIME")) {
    // Child branch: points the runtime at a path that does not exist. It exits 3 if the load still
    // succeeds, or 0 after printing the error.
    parakeet_core::ort::set_library_path("/nonexistent/libonnxruntime.so.1");
    auto e = engine::load(std::getenv("SAYLOOM_CHILD_NO_RUNTIME"), false);
    if (e) std::exit(3);
    std::fprintf(stdout, "%s\n", e.error().display().c_str());
    std::exit(0);
  }
  const auto self = std::filesystem::read_symlink("/proc/self/exe");
  auto out = tiny_model::fresh_dir("noruntime-out") / "out.txt";
  // The test binary reruns itself, filtered to this test, with the variable set to the model
  // folder. Its output goes to a file.
  const auto cmd = fmt::format("SAYLOOM_CHILD_NO_RUNTIME={} {} --gtest_filter='*AMissingRuntime*' > {}",
                               dir_->string(), self.string(), out.string());
  // A nonzero status means the child's load succeeded or the child did not exit normally.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(out);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("Parakeet error: Failed to load model: ONNX Runtime error: Failed to load the ONNX Runtime "
                     "library /nonexistent/libonnxruntime.so.1"),
            std::string::npos)
      << all;
}

}  // namespace
