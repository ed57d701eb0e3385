// Our declarations of the ONNX Runtime C API against the real, pinned runtime library.
#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "parakeet-core/model_tdt.hpp"
#include "parakeet-core/ort.hpp"
#include "tiny_model.hpp"

namespace ort = parakeet_core::ort;
using parakeet_core::InferenceErrorKind;

TEST(OrtBinding, MissingLibraryIsAClearOnnxRuntimeError) {
  // Only the prefix is compared. The text after the path is the loader's own message.
  auto rt = ort::open_runtime("/nonexistent/onnxruntime/libonnxruntime.so.1");
  ASSERT_FALSE(rt);
  EXPECT_EQ(rt.error().kind(), InferenceErrorKind::OnnxRuntime);
  EXPECT_TRUE(rt.error().display().starts_with(
      "ONNX Runtime error: Failed to load the ONNX Runtime library /nonexistent/onnxruntime/libonnxruntime.so.1: "))
      << rt.error().display();
}

TEST(OrtBinding, AFileThatIsNotTheRuntimeIsRefused) {
  auto dir = tiny_model::fresh_dir("notruntime");
  // A real shared library without OrtGetApiBase.
  auto rt = ort::open_runtime("libm.so.6");
  ASSERT_FALSE(rt);
  EXPECT_EQ(rt.error().message(), "libm.so.6 is not an ONNX Runtime library (no OrtGetApiBase)");
  // A text file fails already at loading, still as an OnnxRuntime error.
  std::ofstream(dir / "garbage.so") << "not an ELF file";
  auto garbage = ort::open_runtime(dir / "garbage.so");
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error().kind(), InferenceErrorKind::OnnxRuntime);
}

TEST(OrtBinding, LoadsThePinnedRuntimeAndRoundTripsAStatus) {
  auto rt = ort::open_runtime(SAYLOOM_ORT_LIBRARY);
  ASSERT_TRUE(rt) << rt.error().display();
  // The version string the runtime reports must equal the pinned release.
  EXPECT_EQ((*rt)->version(), "1.31.1");
  ASSERT_NE((*rt)->env(), nullptr);
  // CreateStatus, GetErrorMessage and ReleaseStatus sit where we declared them.
  auto message = (*rt)->take_error((*rt)->make_status("made by the test"));
  ASSERT_TRUE(message);
  EXPECT_EQ(*message, "made by the test");
  // A null status, the runtime's success value, gives no message.
  EXPECT_FALSE((*rt)->take_error(nullptr));
}

TEST(OrtBinding, SessionOptionsTakeOurSettingsAndRefuseBadOnes) {
  auto rt = ort::open_runtime(SAYLOOM_ORT_LIBRARY);
  ASSERT_TRUE(rt);
  auto options = ort::SessionOptions::create(*rt);
  ASSERT_TRUE(options) << options.error().display();
  // Each setter returns a result that is true when the runtime accepts the value.
  EXPECT_TRUE(options->set_graph_optimization_level(parakeet_core::kGraphOptimizationLevel));
  EXPECT_TRUE(options->set_intra_op_threads(4));
  EXPECT_TRUE(options->set_inter_op_threads(1));
  EXPECT_TRUE(options->append_cpu_provider());
  // The runtime checks the level it is given.
  auto bad_level = options->set_graph_optimization_level(42);
  ASSERT_FALSE(bad_level);
  EXPECT_EQ(bad_level.error().kind(), InferenceErrorKind::OnnxRuntime);
  // Linux builds of the runtime have no DirectML.
  auto dml = options->append_directml_provider(0);
  ASSERT_FALSE(dml);
  EXPECT_EQ(dml.error().message(), "this ONNX Runtime was built without DirectML support");
}

TEST(OrtBinding, CreatesASessionAndRunsAModelWithNamedTensors) {
  auto dir = tiny_model::fresh_dir("binding");
  tiny_model::write_model(dir, {"\xE2\x96\x81" "a", "<blk>"}, 3, {{0, 1}});
  auto rt = ort::open_runtime(SAYLOOM_ORT_LIBRARY);
  ASSERT_TRUE(rt);
  auto options = ort::SessionOptions::create(*rt);
  ASSERT_TRUE(options);
  // The tiny model's encoder has two inputs and two outputs, matching the named tensors below.
  auto session = ort::Session::create(dir / "encoder-model.int8.onnx", *options);
  ASSERT_TRUE(session) << session.error().display();
  EXPECT_EQ(session->input_count().value(), 2u);
  EXPECT_EQ(session->output_count().value(), 2u);

  // Batch 1, 128 features, 2 frames: 256 floats fill the shape exactly.
  const std::array<std::int64_t, 3> shape{1, 128, 2};
  std::vector<float> signal(256, 0.25f);
  auto audio = ort::Value::floats(*rt, shape, signal);
  ASSERT_TRUE(audio) << audio.error().display();
  auto in_info = audio->info();
  ASSERT_TRUE(in_info);
  EXPECT_EQ(in_info->shape, (std::vector<std::int64_t>{1, 128, 2}));
  EXPECT_EQ(in_info->element_count, 256u);
  const std::array<std::int64_t, 1> one{1};
  // The length tensor holds one int64 value, the frame count 2.
  const std::array<std::int64_t, 1> len{2};
  auto length = ort::Value::int64s(*rt, one, len);
  ASSERT_TRUE(length);

  const std::array<ort::NamedValue, 2> inputs{{{"audio_signal", &*audio}, {"length", &*length}}};
  const std::array<const char*, 2> outputs{"outputs", "encoded_lengths"};
  auto out = session->run(inputs, outputs);
  ASSERT_TRUE(out) << out.error().display();
  ASSERT_EQ(out->size(), 2u);
  auto info = (*out)[0].info();
  ASSERT_TRUE(info);
  // Three frames of three values each, laid out as an identity pattern, with encoded length 3.
  EXPECT_EQ(info->shape, (std::vector<std::int64_t>{1, 3, 3}));
  auto frames = (*out)[0].read_floats();
  ASSERT_TRUE(frames);
  EXPECT_EQ(*frames, (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ((*out)[1].read_int64s().value(), (std::vector<std::int64_t>{3}));
  // Reading as the wrong element type is refused, not reinterpreted.
  EXPECT_FALSE((*out)[0].read_int64s());
  EXPECT_FALSE((*out)[1].read_floats());

  // An unknown output name and a tensor of the wrong type are runtime errors.
  const std::array<const char*, 1> unknown{"no_such_output"};
  auto missing = session->run(inputs, unknown);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), InferenceErrorKind::OnnxRuntime);
  const std::array<std::int32_t, 1> len32{2};
  // An int32 length where the model expects int64 is rejected by the runtime when the session
  // runs.
  auto wrong = ort::Value::int32s(*rt, one, len32);
  ASSERT_TRUE(wrong);
  const std::array<ort::NamedValue, 2> wrong_inputs{{{"audio_signal", &*audio}, {"length", &*wrong}}};
  EXPECT_FALSE(session->run(wrong_inputs, outputs));
}

TEST(OrtBinding, TensorDataMustFillTheShape) {
  auto rt = ort::open_runtime(SAYLOOM_ORT_LIBRARY);
  ASSERT_TRUE(rt);
  const std::array<std::int64_t, 2> shape{2, 3};
  std::vector<float> five(5, 1.0f);
  // A 2×3 shape needs 6 elements, so 5 are refused with an OnnxRuntime error.
  auto v = ort::Value::floats(*rt, shape, five);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().kind(), InferenceErrorKind::OnnxRuntime);
}

TEST(OrtBinding, ACorruptModelFileFailsSessionCreation) {
  auto dir = tiny_model::fresh_dir("corrupt");
  std::ofstream(dir / "broken.onnx") << "definitely not protobuf";
  auto rt = ort::open_runtime(SAYLOOM_ORT_LIBRARY);
  ASSERT_TRUE(rt);
  auto options = ort::SessionOptions::create(*rt);
  ASSERT_TRUE(options);
  // Text that is not protobuf fails at session creation with a non-empty runtime message.
  auto session = ort::Session::create(dir / "broken.onnx", *options);
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error().kind(), InferenceErrorKind::OnnxRuntime);
  EXPECT_FALSE(session.error().message().empty());
}
