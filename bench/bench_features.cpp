// Feature extraction for 30 s of speech, ours against the numpy reference in the same run, and the
// decoding overhead per encoder step with a tiny model. Last line: "speedup: X max_abs_diff: Y".
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "parakeet-core/model_tdt.hpp"
#include "parakeet-core/ort.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Reads the whole file as raw native floats. A missing or unreadable file gives an empty vector,
// and any trailing bytes short of four are dropped.
std::vector<float> read_f32(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> out(bytes.size() / 4);
  std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

void write_f32(const fs::path& p, const std::vector<float>& v) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * 4));
}

// Returns the shell's status, so a nonzero value counts as failure at every call site.
int run(const std::string& cmd) { return std::system(cmd.c_str()); }

// Speech from espeak-ng, repeated to 30 s (a tone mix when espeak-ng is missing).
std::vector<float> thirty_seconds(const fs::path& dir) {
  // 30 s at 16 kHz is 480000 samples.
  const std::size_t n = 30 * 16000;
  const auto wav = dir / "speech.wav";
  std::vector<float> speech;
  // Both steps must succeed: espeak-ng writes the WAV, then the reference script decodes it into
  // raw samples. If either fails, `speech` stays empty and the tone mix is used.
  if (run(fmt::format("espeak-ng -w {} \"Dictation turns speech into text, quickly and offline. The quick brown "
                      "fox jumps over the lazy dog.\" 2>/dev/null",
                      wav.string())) == 0 &&
      run(fmt::format("{} {}/tools/mel_reference.py --wav {} --samples-out {} --features-out {} > /dev/null",
                      SAYLOOM_PYTHON3, SAYLOOM_SOURCE_DIR, wav.string(), (dir / "speech.f32").string(),
                      (dir / "unused.f32").string())) == 0) {
    speech = read_f32(dir / "speech.f32");
  }
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Real speech is tiled to fill the buffer. With 100000 speech samples, for example, i = 250000
    // reads speech[50000].
    out[i] = speech.empty() ? 0.2f * std::sin(0.05f * i) + 0.1f * std::sin(0.31f * i) : speech[i % speech.size()];
  }
  return out;
}

}  // namespace

int main() {
  // The process id keeps concurrent runs from sharing a directory.
  const auto dir = fs::temp_directory_path() / fmt::format("sayloom-bench-features-{}", ::getpid());
  fs::create_directories(dir);
  const auto samples = thirty_seconds(dir);
  write_f32(dir / "in.f32", samples);

  // The reference: best of 3 runs inside one Python process (its start-up is not counted).
  const auto ref_out = dir / "ref.f32";
  const auto ref_log = dir / "ref.txt";
  // Both implementations get the same input file, so their outputs can be compared element by
  // element.
  if (run(fmt::format("{} {}/tools/mel_reference.py --samples-in {} --features-out {} --repeat 3 > {}", SAYLOOM_PYTHON3,
                      SAYLOOM_SOURCE_DIR, (dir / "in.f32").string(), ref_out.string(), ref_log.string())) != 0) {
    std::cerr << "the numpy reference failed\n";
    return 1;
  }
  double ref_seconds = 0;
  {
    std::ifstream in(ref_log);
    std::string line;
    // substr(9) skips the "seconds: " prefix. If no such line appears, ref_seconds stays 0 and the
    // printed speedup is 0.
    while (std::getline(in, line))
      if (line.starts_with("seconds: ")) ref_seconds = std::stod(line.substr(9));
  }
  const auto reference = read_f32(ref_out);

  const parakeet_core::PreprocessorConfig config;
  // A large start value, so the first timed run always becomes the minimum.
  double ours_seconds = 1e9;
  parakeet_core::Matrix ours;
  // The best of 5 runs is kept as the time. `ours` keeps the last run's features for the
  // comparison and for decoding.
  for (int i = 0; i < 5; ++i) {
    const auto start = Clock::now();
    auto f = parakeet_core::extract_features(samples, 16000, 1, config);
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    if (!f) {
      std::cerr << f.error().display() << "\n";
      return 1;
    }
    ours_seconds = std::min(ours_seconds, s);
    ours = std::move(*f);
  }
  // Only the element counts are compared, so equal sizes with different rows and cols would still
  // pass.
  if (ours.data.size() != reference.size()) {
    std::cerr << "shape differs from the reference\n";
    return 1;
  }
  float max_diff = 0;
  // The largest absolute difference over every element becomes the accuracy figure on the last
  // line.
  for (std::size_t i = 0; i < reference.size(); ++i) max_diff = std::max(max_diff, std::abs(ours.data[i] - reference[i]));

  // Decoding: one token and one state update per encoder step, 375 steps (30 s at 80 ms a step).
  parakeet_core::ort::set_library_path(SAYLOOM_ORT_LIBRARY);
  // 30 s at 80 ms per encoder step gives 375 steps.
  const int steps = 375;
  // The vocabulary has two entries, a word-start piece and the blank. The plan gets one entry per
  // step below.
  nlohmann::json plan = {{"vocab", {"\xE2\x96\x81" "a", "<blk>"}}, {"steps", steps}, {"plan", nlohmann::json::array()}};
  for (int i = 0; i < steps; ++i) plan["plan"].push_back({0, 1});
  std::ofstream(dir / "plan.json") << plan.dump();
  if (run(fmt::format("{} {}/tools/make_tdt_test_model.py {} {}", SAYLOOM_PYTHON3, SAYLOOM_SOURCE_DIR,
                      (dir / "plan.json").string(), (dir / "model").string())) != 0) {
    std::cerr << "model generation failed\n";
    return 1;
  }
  // Loads the model that the script above just generated into the temp directory.
  auto model = parakeet_core::load_from_dir(dir / "model");
  if (!model) {
    std::cerr << model.error().display() << "\n";
    return 1;
  }
  double decode_seconds = 1e9;
  std::size_t emitted = 0;
  // The best of 3 runs is kept. The token count comes from the last run, since every run decodes
  // the same features.
  for (int i = 0; i < 3; ++i) {
    const auto start = Clock::now();
    auto d = parakeet_core::encode_and_decode(model->model, ours);
    decode_seconds = std::min(decode_seconds, std::chrono::duration<double>(Clock::now() - start).count());
    if (!d) {
      std::cerr << d.error().display() << "\n";
      return 1;
    }
    emitted = d->tokens.size();
  }
  // The temp directory is removed only on this path; the earlier error returns exit without
  // removing it.
  fs::remove_all(dir);

  std::printf("audio: 30 s, %zu frames x %zu mel bins\n", ours.rows, ours.cols);
  std::printf("ours: %.2f ms  numpy reference: %.2f ms\n", ours_seconds * 1e3, ref_seconds * 1e3);
  std::printf("decoding: %d steps, %zu tokens, %.1f us per encoder step (tiny model, real runtime)\n", steps, emitted,
              decode_seconds * 1e6 / steps);
  // A ratio above 1 means ours was faster than the numpy reference.
  std::printf("speedup: %.2f max_abs_diff: %.3g\n", ref_seconds / ours_seconds, max_diff);
  return 0;
}
