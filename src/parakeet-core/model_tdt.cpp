/*
 * Loads a TDT speech model from a directory and decodes greedily with it. load_from_dir requires
 * vocab.txt and loads the vocabulary. load_tdt_model then finds the encoder and decoder-joint ONNX
 * files and opens both as sessions on one shared runtime with the same execution settings.
 * encode_and_decode runs the encoder once, then walks its output step by step through the
 * decoder-joint network, carrying two recurrent states and the last emitted token between calls.
 * Each call's token scores and duration scores decide both what is emitted and how far the step
 * index jumps.
 */
#include "parakeet-core/model_tdt.hpp"

#include <array>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace parakeet_core {
namespace fs = std::filesystem;
namespace {

// Caps how many tokens can come out at one encoder step while the predicted duration is 0, so the
// decoding loop always moves on.
constexpr std::size_t kMaxSymbolsPerStep = 10;
// The two recurrent states start as zeros of this shape for the first decoder call.
constexpr std::array<std::int64_t, 3> kInitialStateShape{2, 1, 640};

bool path_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// A tensor's shape and its flat values, as the decoder takes and returns them.
struct State {
  std::vector<std::int64_t> shape;
  std::vector<float> values;
};

// A new state replaces the old one unless it cannot be read as floats.
InferResult<void> update_state(State& state, const ort::Value& value, const char* name) {
  // An output that can't be read as floats, or whose type info is unavailable, leaves the state
  // unchanged and still counts as success. Only a readable output with fewer than three axes, or a
  // size mismatch, fails.
  auto values = value.read_floats();
  if (!values) return {};
  auto info = value.info();
  if (!info) return {};
  if (info->shape.size() < 3) {
    return infer_fail(InferenceError::model(fmt::format("Failed to update {}: expected at least three axes, got [{}]",
                                                        name, fmt::join(info->shape, ", "))));
  }
  // Only the first three axes are kept, and their product must equal the value count: [2, 1, 640]
  // needs 1280 floats, and a negative product fails.
  std::vector<std::int64_t> shape(info->shape.begin(), info->shape.begin() + 3);
  const std::int64_t want = shape[0] * shape[1] * shape[2];
  if (want < 0 || static_cast<std::size_t>(want) != values->size()) {
    return infer_fail(InferenceError::model(fmt::format("Failed to update {}: {} values do not fill the shape [{}]",
                                                        name, values->size(), fmt::join(shape, ", "))));
  }
  state.shape = std::move(shape);
  state.values = std::move(*values);
  return {};
}

}  // namespace

// An empty span gives 0.
std::size_t argmax(std::span<const float> values) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < values.size(); ++i) {
    // `!(best > i)` moves on to later equal values, so [1, 3, 3] gives 2; it also moves onto a
    // NaN.
    if (!(values[best] > values[i])) best = i;
  }
  return best;
}

// The vocabulary's size sets the blank id used in decoding, and the preprocessor settings are
// always the defaults.
InferResult<ParakeetTdt> load_from_dir(const fs::path& directory, std::optional<ExecutionConfig> config) {
  std::error_code ec;
  if (!fs::is_directory(directory, ec)) {
    return infer_fail(InferenceError::config(fmt::format("TDT model path must be a directory: {}", directory.string())));
  }
  const auto vocab_path = directory / "vocab.txt";
  if (!path_exists(vocab_path)) {
    return infer_fail(InferenceError::config(fmt::format("vocab.txt not found in {}", directory.string())));
  }
  PreprocessorConfig preprocessor;
  auto vocab = load_vocab(vocab_path);
  if (!vocab) return std::unexpected(vocab.error());
  // Without a config, the default ExecutionConfig is used.
  auto model = load_tdt_model(directory, config.value_or(ExecutionConfig{}), vocab->size());
  if (!model) return std::unexpected(model.error());
  return ParakeetTdt{std::move(*model), std::move(*vocab), preprocessor};
}

InferResult<fs::path> find_encoder_file(const fs::path& directory) {
  // The fixed names are tried first, in this order. Failing those, the first encoder*.onnx in
  // directory-listing order is taken, and a listing error just ends the search with the not-found
  // error.
  for (const char* name : {"encoder-model.onnx", "encoder.onnx", "encoder-model.int8.onnx"}) {
    if (path_exists(directory / name)) return directory / name;
  }
  std::error_code ec;
  fs::directory_iterator it(directory, ec);
  if (!ec) {
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const std::string name = it->path().filename().string();
      if (name.starts_with("encoder") && name.ends_with(".onnx")) return it->path();
    }
  }
  return infer_fail(InferenceError::config(fmt::format("No encoder model found in {}", directory.string())));
}

// Only fixed names in priority order are tried; unlike the encoder, there is no directory scan.
InferResult<fs::path> find_decoder_joint_file(const fs::path& directory) {
  for (const char* name : {"decoder_joint-model.onnx", "decoder_joint-model.int8.onnx", "decoder_joint.onnx",
                           "decoder-model.onnx"}) {
    if (path_exists(directory / name)) return directory / name;
  }
  return infer_fail(InferenceError::config(fmt::format("No decoder_joint model found in {}", directory.string())));
}

InferResult<void> apply_execution_config(const ExecutionConfig& config, ort::SessionOptions& options) {
  // The optimisation level and both thread counts come first, and any failure there is returned
  // unchanged.
  if (auto r = options.set_graph_optimization_level(kGraphOptimizationLevel); !r) return r;
  if (auto r = options.set_intra_op_threads(static_cast<int>(config.intra_threads)); !r) return r;
  if (auto r = options.set_inter_op_threads(static_cast<int>(config.inter_threads)); !r) return r;
  // When DirectML is requested, its registration result is ignored and the CPU provider is
  // registered after it, so CPU follows DirectML in provider order. Any other provider appends
  // nothing here.
  if (config.execution_provider == ExecutionProvider::DirectML) {
    (void)options.append_directml_provider(0);  // unavailable DirectML is skipped
    if (auto r = options.append_cpu_provider(); !r) return r;
  }
  if (config.configure) {
    // The caller's hook runs last and can override anything set above; its error text becomes an
    // ONNX Runtime error.
    if (auto r = (*config.configure)(options); !r) {
      return infer_fail(InferenceError::onnx_runtime(r.error().message()));
    }
  }
  return {};
}

InferResult<TdtModel> load_tdt_model(const fs::path& directory, const ExecutionConfig& config, std::size_t vocab_size) {
  // Both files are located before anything loads. Each session gets fresh options configured the
  // same way on the one shared runtime.
  auto encoder_path = find_encoder_file(directory);
  if (!encoder_path) return std::unexpected(encoder_path.error());
  auto decoder_path = find_decoder_joint_file(directory);
  if (!decoder_path) return std::unexpected(decoder_path.error());
  auto rt = ort::shared_runtime();
  if (!rt) return std::unexpected(rt.error());

  auto make_session = [&](const fs::path& file) -> InferResult<ort::Session> {
    auto options = ort::SessionOptions::create(*rt);
    if (!options) return std::unexpected(options.error());
    if (auto r = apply_execution_config(config, *options); !r) return std::unexpected(r.error());
    return ort::Session::create(file, *options);
  };
  auto encoder = make_session(*encoder_path);
  if (!encoder) return std::unexpected(encoder.error());
  auto decoder = make_session(*decoder_path);
  if (!decoder) return std::unexpected(decoder.error());
  return TdtModel{std::move(*encoder), std::move(*decoder), vocab_size};
}

InferResult<DecodedTokens> encode_and_decode(const TdtModel& model, Matrix features) {
  const auto& rt = model.encoder.runtime();
  const std::size_t frames = features.rows, n_mels = features.cols;
  if (features.data.size() != frames * n_mels) {
    return infer_fail(InferenceError::model(fmt::format("Failed to reshape encoder input: {} values for [{}, {}]",
                                                        features.data.size(), frames, n_mels)));
  }
  // Features arrive as [frames, n_mels] row-major, but the encoder input is [1, n_mels, frames],
  // so they are transposed into signal and the original buffer is emptied.
  std::vector<float> signal(frames * n_mels);
  for (std::size_t t = 0; t < frames; ++t)
    for (std::size_t m = 0; m < n_mels; ++m) signal[m * frames + t] = features.data[t * n_mels + m];
  features.data.clear();

  const std::array<std::int64_t, 3> signal_shape{1, static_cast<std::int64_t>(n_mels), static_cast<std::int64_t>(frames)};
  const std::array<std::int64_t, 1> one{1};
  const std::array<std::int64_t, 1> length_value{static_cast<std::int64_t>(frames)};
  auto audio_signal = ort::Value::floats(rt, signal_shape, signal);
  if (!audio_signal) return std::unexpected(audio_signal.error());
  auto length = ort::Value::int64s(rt, one, length_value);
  if (!length) return std::unexpected(length.error());

  // The length input holds the frame count, so the whole feature sequence counts as valid.
  const std::array<ort::NamedValue, 2> enc_in{{{"audio_signal", &*audio_signal}, {"length", &*length}}};
  const std::array<const char*, 2> enc_out{"outputs", "encoded_lengths"};
  auto enc = model.encoder.run(enc_in, enc_out);
  if (!enc) return std::unexpected(enc.error());
  auto encoded = (*enc)[0].read_floats();
  if (!encoded) return infer_fail(InferenceError::model("Failed to extract encoder output: " + encoded.error()));
  auto lengths = (*enc)[1].read_int64s();
  if (!lengths) return infer_fail(InferenceError::model("Failed to extract encoder lengths: " + lengths.error()));
  auto info = (*enc)[0].info();
  if (!info) return std::unexpected(info.error());
  if (info->shape.size() != 3) {
    return infer_fail(InferenceError::model(
        fmt::format("Expected 3D encoder output, got shape: [{}]", fmt::join(info->shape, ", "))));
  }
  // Encoder output is [batch, hidden, steps], and the size check ties these dimensions to the
  // values actually read.
  const auto batch = static_cast<std::size_t>(info->shape[0]);
  const auto hidden = static_cast<std::size_t>(info->shape[1]);
  const auto steps = static_cast<std::size_t>(info->shape[2]);
  if (batch * hidden * steps != encoded->size()) {
    return infer_fail(InferenceError::model(fmt::format("Failed to create encoder array: {} values for [{}, {}, {}]",
                                                        encoded->size(), batch, hidden, steps)));
  }

  const std::size_t vocab_size = model.vocab_size;
  // The last vocabulary id is the blank, and decoding starts with it as the previous token.
  const std::size_t blank = vocab_size - 1;
  // Both states start as zeros of kInitialStateShape, 2 * 1 * 640 values.
  State state_1{{kInitialStateShape.begin(), kInitialStateShape.end()}, std::vector<float>(2 * 640, 0.0f)};
  State state_2 = state_1;
  std::size_t last_token = blank;
  std::size_t t = 0, symbols = 0;
  DecodedTokens out;

  const std::array<std::int64_t, 3> frame_shape{1, static_cast<std::int64_t>(hidden), 1};
  const std::array<std::int64_t, 2> targets_shape{1, 1};
  const std::array<std::int32_t, 1> target_length_value{1};
  const std::array<const char*, 3> dec_out{"outputs", "output_states_1", "output_states_2"};
  std::vector<float> frame(hidden);

  while (t < steps) {
    // This takes column t of the first batch: hidden value h of step t sits at h * steps + t.
    for (std::size_t h = 0; h < hidden; ++h) frame[h] = (*encoded)[h * steps + t];
    auto frame_value = ort::Value::floats(rt, frame_shape, frame);
    if (!frame_value) return std::unexpected(frame_value.error());
    const std::array<std::int32_t, 1> target_value{static_cast<std::int32_t>(last_token)};
    auto targets = ort::Value::int32s(rt, targets_shape, target_value);
    if (!targets) return std::unexpected(targets.error());
    auto target_length = ort::Value::int32s(rt, one, target_length_value);
    if (!target_length) return std::unexpected(target_length.error());
    auto s1 = ort::Value::floats(rt, state_1.shape, state_1.values);
    if (!s1) return std::unexpected(s1.error());
    auto s2 = ort::Value::floats(rt, state_2.shape, state_2.values);
    if (!s2) return std::unexpected(s2.error());

    const std::array<ort::NamedValue, 5> dec_in{{{"encoder_outputs", &*frame_value},
                                                 {"targets", &*targets},
                                                 {"target_length", &*target_length},
                                                 {"input_states_1", &*s1},
                                                 {"input_states_2", &*s2}}};
    auto dec = model.decoder_joint.run(dec_in, dec_out);
    if (!dec) return std::unexpected(dec.error());
    auto scores = (*dec)[0].read_floats();
    if (!scores) return infer_fail(InferenceError::model("Failed to extract logits: " + scores.error()));

    const std::span<const float> all(*scores);
    // The scores are vocab_size token logits followed by duration logits. Fewer than two duration
    // scores mean a duration of 0; otherwise the argmax index is the duration, so duration scores
    // [0.1, 0.2, 0.9, 0.3] give 2 steps.
    const std::size_t token_count = std::min(vocab_size, all.size());
    const std::size_t token = token_count == 0 ? blank : argmax(all.first(token_count));
    const auto duration_scores = all.size() > vocab_size ? all.subspan(vocab_size) : std::span<const float>{};
    const std::size_t duration = duration_scores.size() < 2 ? 0 : argmax(duration_scores);

    // Only a non-blank token advances the decoder: its new states and the token become the next
    // call's inputs, and it is recorded with its step and duration. A blank leaves both states and
    // the previous token unchanged.
    if (token != blank) {
      if (auto r = update_state(state_1, (*dec)[1], "state_h"); !r) return std::unexpected(r.error());
      if (auto r = update_state(state_2, (*dec)[2], "state_c"); !r) return std::unexpected(r.error());
      out.tokens.push_back(token);
      out.frames.push_back(t);
      out.durations.push_back(duration);
      last_token = token;
      ++symbols;
    }
    // A positive duration jumps that many steps. A duration of 0 stays on the same step for
    // another token, unless the token was blank or 10 tokens have already come out there, in which
    // case t moves by one. Either way the loop ends once t reaches steps.
    if (duration > 0) {
      t += duration;
      symbols = 0;
    } else if (token == blank || symbols >= kMaxSymbolsPerStep) {
      t += 1;
      symbols = 0;
    }
  }
  return out;
}

}  // namespace parakeet_core
