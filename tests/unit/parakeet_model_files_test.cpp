// Locating the model files of a Parakeet folder and the checks made before any session exists.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "parakeet-core/model_tdt.hpp"

using namespace parakeet_core;
namespace fs = std::filesystem;

namespace {

// Each test gets its own empty folder, named from the process id and the test name so concurrent
// runs never share one; remove_all first clears anything a crashed run left behind.
class ModelFolder : public ::testing::Test {
protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("sayloom-tdt-files-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // Only existence matters to the finders, so a one-byte file is enough.
  void touch(const std::string& name) { std::ofstream(dir / name) << "x"; }
  fs::path dir;
};

// Each touch adds a name that outranks the one before, so the result moves from the int8 model to
// encoder.onnx to encoder-model.onnx. With no candidate name present, the folder listing is
// searched, and encoder_v2.onnx is expected over a name with an extra leading character and one
// with a trailing extension.
TEST_F(ModelFolder, EncoderCandidatesInOrderThenTheListing) {
  touch("encoder-model.int8.onnx");
  EXPECT_EQ(find_encoder_file(dir).value(), dir / "encoder-model.int8.onnx");
  touch("encoder.onnx");
  EXPECT_EQ(find_encoder_file(dir).value(), dir / "encoder.onnx");
  touch("encoder-model.onnx");
  EXPECT_EQ(find_encoder_file(dir).value(), dir / "encoder-model.onnx");

  auto other = dir / "listing";
  fs::create_directories(other);
  std::ofstream(other / "encoder_v2.onnx") << "x";
  std::ofstream(other / "xencoder.onnx") << "x";
  std::ofstream(other / "encoder.onnx.bak") << "x";
  EXPECT_EQ(find_encoder_file(other).value(), other / "encoder_v2.onnx");
}

// A candidate path is accepted by existence alone, so a directory named like a model is returned
// as the encoder.
TEST_F(ModelFolder, ASubdirectoryWithACandidateNameCounts) {
  fs::create_directories(dir / "encoder.onnx");
  EXPECT_EQ(find_encoder_file(dir).value(), dir / "encoder.onnx");
}

// Decoder names rank decoder-model.onnx < decoder_joint.onnx < decoder_joint-model.int8.onnx <
// decoder_joint-model.onnx, and unlike the encoder there is no listing fallback:
// decoder_joint_v2.onnx alone gives an error.
TEST_F(ModelFolder, DecoderCandidatesAndNoListing) {
  touch("decoder-model.onnx");
  EXPECT_EQ(find_decoder_joint_file(dir).value(), dir / "decoder-model.onnx");
  touch("decoder_joint.onnx");
  EXPECT_EQ(find_decoder_joint_file(dir).value(), dir / "decoder_joint.onnx");
  touch("decoder_joint-model.int8.onnx");
  EXPECT_EQ(find_decoder_joint_file(dir).value(), dir / "decoder_joint-model.int8.onnx");
  touch("decoder_joint-model.onnx");
  EXPECT_EQ(find_decoder_joint_file(dir).value(), dir / "decoder_joint-model.onnx");

  auto other = dir / "odd";
  fs::create_directories(other);
  std::ofstream(other / "decoder_joint_v2.onnx") << "x";
  auto r = find_decoder_joint_file(other);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "Config error: No decoder_joint model found in " + other.string());
}

TEST_F(ModelFolder, NoEncoderAtAll) {
  auto r = find_encoder_file(dir);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "Config error: No encoder model found in " + dir.string());
  // A folder that does not exist yields an error value as well, not an exception.
  EXPECT_FALSE(find_encoder_file(dir / "missing"));
}

// Checks run in a fixed order: the path must be a directory, vocab.txt must exist, it must parse,
// and only then is the encoder looked for.
TEST_F(ModelFolder, LoadChecksTheFolderThenTheVocabularyBeforeAnySession) {
  touch("a-file");
  auto not_dir = load_from_dir(dir / "a-file");
  ASSERT_FALSE(not_dir);
  EXPECT_EQ(not_dir.error().display(), "Config error: TDT model path must be a directory: " + (dir / "a-file").string());

  auto no_vocab = load_from_dir(dir);
  ASSERT_FALSE(no_vocab);
  EXPECT_EQ(no_vocab.error().display(), "Config error: vocab.txt not found in " + dir.string());

  // A bad vocabulary is reported even though no model file exists yet.
  std::ofstream(dir / "vocab.txt") << "a x\n";
  auto bad_vocab = load_from_dir(dir);
  ASSERT_FALSE(bad_vocab);
  EXPECT_TRUE(bad_vocab.error().display().starts_with("Config error: Invalid token ID in vocab: "));

  // The file is truncated so the bad line is replaced rather than followed by a good one.
  std::ofstream(dir / "vocab.txt", std::ios::trunc) << "a 0\n";
  auto no_encoder = load_from_dir(dir);
  ASSERT_FALSE(no_encoder);
  EXPECT_EQ(no_encoder.error().display(), "Config error: No encoder model found in " + dir.string());
}

// The expectations match a scan that moves to index i unless v[i] is strictly less than the
// current best: in {5, NaN, 1} NaN is not less than 5, so index 1 is taken, then 1 is not less
// than NaN, so index 2. An empty input gives 0.
TEST(TdtArgmax, TiesAndNanGoToTheLaterValue) {
  EXPECT_EQ(argmax(std::vector<float>{1, 3, 3, 2}), 2u);
  EXPECT_EQ(argmax(std::vector<float>{5, NAN, 1}), 2u);
  EXPECT_EQ(argmax(std::vector<float>{5, 1, NAN}), 2u);
  EXPECT_EQ(argmax(std::vector<float>{}), 0u);
}

}  // namespace
