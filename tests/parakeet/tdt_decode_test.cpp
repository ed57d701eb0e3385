// Encoder run and greedy token-and-duration decoding through the real runtime, with decoder-joint
// models whose scores follow a plan (tools/make_tdt_test_model.py).
#include <gtest/gtest.h>

#include "parakeet-core/model_tdt.hpp"
#include "parakeet-core/transcribe.hpp"
#include "tiny_model.hpp"

using namespace parakeet_core;
using tiny_model::Run;

namespace {

const std::vector<std::string> kVocab = {"\xE2\x96\x81hello", ",", "\xE2\x96\x81world", ".", "\xE2\x96\x81I",
                                         "\xE2\x96\x81have", "2", "<unk>", "<blk>"};
constexpr int kBlank = 8;

struct DecodeCase {
  const char* name;
  int steps;
  std::vector<Run> plan;
  nlohmann::json extra;
  std::vector<std::size_t> tokens, frames, durations;
  const char* text;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class TdtDecode : public ::testing::TestWithParam<DecodeCase> {
protected:
  static void SetUpTestSuite() { tiny_model::use_built_runtime(); }
};

TEST_P(TdtDecode, FollowsThePlannedScores) {
  const auto& c = GetParam();
  auto dir = tiny_model::fresh_dir(c.name);
  ASSERT_NO_FATAL_FAILURE(tiny_model::write_model(dir, kVocab, c.steps, c.plan, c.extra));
  auto model = load_from_dir(dir);
  ASSERT_TRUE(model) << model.error().display();
  EXPECT_EQ(model->model.vocab_size, kVocab.size());

  auto features = extract_features(std::vector<float>(16000, 0.1f), 16000, 1, model->preprocessor);
  ASSERT_TRUE(features);
  auto decoded = encode_and_decode(model->model, *features);
  ASSERT_TRUE(decoded) << decoded.error().display();
  EXPECT_EQ(decoded->tokens, c.tokens);
  EXPECT_EQ(decoded->frames, c.frames);
  EXPECT_EQ(decoded->durations, c.durations);

  auto transcript = transcribe_samples(*model, std::vector<float>(16000, 0.1f), 16000, 1);
  ASSERT_TRUE(transcript) << transcript.error().display();
  EXPECT_EQ(transcript->text, c.text);
}

const std::vector<Run> kTenAtOneFrame(10, Run{0, 0});

std::vector<Run> ten_then(Run next) {
  auto plan = kTenAtOneFrame;
  plan.push_back(next);
  return plan;
}

INSTANTIATE_TEST_SUITE_P(
    Plans, TdtDecode,
    ::testing::Values(
        // Blank everywhere: nothing emitted.
        DecodeCase{"blank", 4, {{kBlank, 0}, {kBlank, 0}, {kBlank, 0}, {kBlank, 0}}, {}, {}, {}, {}, ""},
        // Tokens at one frame (duration 0), a blank in between (its states must be dropped, or the
        // model loses its place), a jump by 2, and the last token fed back as "targets".
        DecodeCase{"sentence", 6, {{0, 1}, {1, 0}, {kBlank, 1}, {2, 2}, {3, 1}}, {},
                   {0, 1, 2, 3}, {0, 1, 2, 4}, {1, 0, 2, 1}, "hello, world."},
        // A blank with duration 3 skips two frames.
        DecodeCase{"blank_skip", 8, {{kBlank, 3}, {4, 1}}, {}, {4}, {3}, {1}, "I"},
        // At most ten tokens at one frame, then the frame advances by itself.
        DecodeCase{"ten_per_frame", 4, ten_then({5, 1}), {},
                   {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
                   {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
                   "hello hello hello hello hello hello hello hello hello hello have"},
        // Equal best scores: the higher token and the larger duration index win.
        DecodeCase{"ties", 6, {{2, 3, {{"tie_token", 0}, {"tie_duration", 1}}}, {3, 1}}, {},
                   {2, 3}, {0, 3}, {3, 1}, "world."},
        // Scores with exactly vocab_size values: every duration is 0.
        DecodeCase{"no_durations", 3, {{4, 0}, {kBlank, 0}, {5, 0}, {6, 0}}, {{"durations", 0}},
                   {4, 5, 6}, {0, 1, 1}, {0, 0, 0}, "I have 2"},
        // <unk> shows as itself; the blank piece never reaches the text.
        DecodeCase{"unknown", 3, {{4, 1}, {7, 1}}, {}, {4, 7}, {0, 1}, {1, 1}, "I<unk>"}),
    [](const auto& info) { return std::string(info.param.name); });

class TdtModelFiles : public ::testing::Test {
protected:
  static void SetUpTestSuite() { tiny_model::use_built_runtime(); }
};

TEST_F(TdtModelFiles, FullPrecisionDecoderWinsOverInt8) {
  auto dir = tiny_model::fresh_dir("both");
  ASSERT_NO_FATAL_FAILURE(tiny_model::write_model(dir, kVocab, 2, {{4, 1}}));  // int8 names: "I"
  auto other = tiny_model::fresh_dir("full");
  ASSERT_NO_FATAL_FAILURE(tiny_model::write_model(other, kVocab, 2, {{5, 1}},  // full names: "have"
                                                  {{"encoder_name", "encoder-model.onnx"},
                                                   {"decoder_name", "decoder_joint-model.onnx"}}));
  std::filesystem::copy_file(other / "encoder-model.onnx", dir / "encoder-model.onnx");
  std::filesystem::copy_file(other / "decoder_joint-model.onnx", dir / "decoder_joint-model.onnx");
  auto model = load_from_dir(dir);
  ASSERT_TRUE(model) << model.error().display();
  auto t = transcribe_samples(*model, std::vector<float>(8000, 0.1f), 16000, 1);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->text, "have");
}

TEST_F(TdtModelFiles, ASessionFailureIsAnOnnxRuntimeError) {
  auto dir = tiny_model::fresh_dir("badsession");
  ASSERT_NO_FATAL_FAILURE(tiny_model::write_model(dir, kVocab, 2, {{4, 1}}));
  std::ofstream(dir / "decoder_joint-model.int8.onnx", std::ios::trunc) << "broken";
  auto model = load_from_dir(dir);
  ASSERT_FALSE(model);
  EXPECT_EQ(model.error().kind(), InferenceErrorKind::OnnxRuntime);
}

TEST_F(TdtModelFiles, AMissingRuntimeFailsTheLoadClearly) {
  auto dir = tiny_model::fresh_dir("noruntime");
  ASSERT_NO_FATAL_FAILURE(tiny_model::write_model(dir, kVocab, 2, {{4, 1}}));
  // A process whose runtime cannot be found: a fresh load through a bad path.
  auto rt = ort::open_runtime(dir / "onnxruntime" / "libonnxruntime.so.1");
  ASSERT_FALSE(rt);
  EXPECT_TRUE(rt.error().display().starts_with("ONNX Runtime error: Failed to load the ONNX Runtime library "));
}

}  // namespace
