// Writes a ggml Whisper model file that whisper.cpp loads and runs: the real header, a Slaney mel
// filter bank, a byte-level vocabulary and every tensor with the shapes the loader checks, filled
// with random weights from a fixed seed. Its text is arbitrary; its compute cost is that of the
// dimensions chosen.
//
//   make_whisper_model <preset> <output> [seed]
//   presets: "test"    tiny multilingual model (a few hundred KB of weights) for the tests
//            "tiny.en" the dimensions of the English-only tiny model, for the benchmark
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

struct HParams {
  int32_t n_vocab, n_audio_ctx, n_audio_state, n_audio_head, n_audio_layer;
  int32_t n_text_ctx, n_text_state, n_text_head, n_text_layer, n_mels, ftype;
};

constexpr int32_t kMagic = 0x67676d6c;
constexpr int32_t kTypeF32 = 0;
constexpr int32_t kTypeF16 = 1;
// Token ids below this are ordinary text tokens; the special tokens follow (the loader names them).
constexpr int32_t kTextTokens = 50256;

uint16_t to_half(float f) {
  uint32_t x;
  std::memcpy(&x, &f, 4);
  const uint32_t sign = (x >> 16) & 0x8000;
  int32_t exp = static_cast<int32_t>((x >> 23) & 0xff) - 127 + 15;
  uint32_t mant = x & 0x7fffff;
  if (exp <= 0) {
    if (exp < -10) return static_cast<uint16_t>(sign);
    mant |= 0x800000;
    const int shift = 14 - exp;
    uint32_t h = mant >> shift;
    if ((mant >> (shift - 1)) & 1) ++h;
    return static_cast<uint16_t>(sign | h);
  }
  if (exp >= 31) return static_cast<uint16_t>(sign | 0x7c00);
  uint32_t h = sign | (static_cast<uint32_t>(exp) << 10) | (mant >> 13);
  if (mant & 0x1000) ++h;  // round half up; the values are random anyway
  return static_cast<uint16_t>(h);
}

// librosa.filters.mel(sr=16000, n_fft=400, n_mels) with Slaney scale and norm, as Whisper uses.
double hz_to_mel(double f) {
  const double f_sp = 200.0 / 3.0, min_log_hz = 1000.0, min_log_mel = min_log_hz / f_sp;
  const double logstep = std::log(6.4) / 27.0;
  return f >= min_log_hz ? min_log_mel + std::log(f / min_log_hz) / logstep : f / f_sp;
}
double mel_to_hz(double m) {
  const double f_sp = 200.0 / 3.0, min_log_hz = 1000.0, min_log_mel = min_log_hz / f_sp;
  const double logstep = std::log(6.4) / 27.0;
  return m >= min_log_mel ? min_log_hz * std::exp(logstep * (m - min_log_mel)) : f_sp * m;
}
std::vector<float> mel_filters(int n_mels, int n_fft_bins) {
  const double sr = 16000.0;
  std::vector<double> fft_freqs(n_fft_bins);
  for (int i = 0; i < n_fft_bins; ++i) fft_freqs[i] = i * (sr / 2.0) / (n_fft_bins - 1);
  std::vector<double> mel_f(n_mels + 2);
  const double lo = hz_to_mel(0.0), hi = hz_to_mel(sr / 2.0);
  for (int i = 0; i < n_mels + 2; ++i) mel_f[i] = mel_to_hz(lo + (hi - lo) * i / (n_mels + 1));
  std::vector<float> w(static_cast<size_t>(n_mels) * n_fft_bins);
  for (int m = 0; m < n_mels; ++m) {
    const double enorm = 2.0 / (mel_f[m + 2] - mel_f[m]);
    for (int k = 0; k < n_fft_bins; ++k) {
      const double lower = (fft_freqs[k] - mel_f[m]) / (mel_f[m + 1] - mel_f[m]);
      const double upper = (mel_f[m + 2] - fft_freqs[k]) / (mel_f[m + 2] - mel_f[m + 1]);
      w[static_cast<size_t>(m) * n_fft_bins + k] = static_cast<float>(std::max(0.0, std::min(lower, upper)) * enorm);
    }
  }
  return w;
}

// Every single byte, a few common words, then numbered filler tokens up to the special tokens.
std::vector<std::string> vocabulary() {
  std::vector<std::string> v;
  for (int b = 0; b < 256; ++b) v.emplace_back(1, static_cast<char>(b));
  for (const char* w : {" Hello", " world", " the", " and", " you", " Thank", " test", " model", "ing", "ed"})
    v.emplace_back(w);
  while (static_cast<int32_t>(v.size()) < kTextTokens) v.push_back(" w" + std::to_string(v.size()));
  return v;
}

class Writer {
public:
  Writer(const std::string& path, uint32_t seed) : out_(path, std::ios::binary), rng_(seed) {}
  bool ok() const { return static_cast<bool>(out_); }
  void i32(int32_t v) { out_.write(reinterpret_cast<const char*>(&v), 4); }
  void u32(uint32_t v) { out_.write(reinterpret_cast<const char*>(&v), 4); }
  void f32(float v) { out_.write(reinterpret_cast<const char*>(&v), 4); }
  void bytes(const std::string& s) { out_.write(s.data(), static_cast<std::streamsize>(s.size())); }

  enum class Fill { Random, Ones, Zeros };
  // ne in ggml order (ne[0] innermost), as the loader reads it.
  void tensor(const std::string& name, std::vector<int32_t> ne, int32_t type, Fill fill, float scale = 0.0f) {
    i32(static_cast<int32_t>(ne.size()));
    i32(static_cast<int32_t>(name.size()));
    i32(type);
    size_t count = 1;
    for (int32_t d : ne) {
      i32(d);
      count *= static_cast<size_t>(d);
    }
    bytes(name);
    std::normal_distribution<float> dist(0.0f, scale);
    std::vector<char> buf;
    buf.reserve(count * (type == kTypeF16 ? 2 : 4));
    for (size_t i = 0; i < count; ++i) {
      const float v = fill == Fill::Random ? dist(rng_) : fill == Fill::Ones ? 1.0f : 0.0f;
      if (type == kTypeF16) {
        const uint16_t h = to_half(v);
        buf.insert(buf.end(), reinterpret_cast<const char*>(&h), reinterpret_cast<const char*>(&h) + 2);
      } else {
        buf.insert(buf.end(), reinterpret_cast<const char*>(&v), reinterpret_cast<const char*>(&v) + 4);
      }
    }
    out_.write(buf.data(), static_cast<std::streamsize>(buf.size()));
  }

private:
  std::ofstream out_;
  std::mt19937 rng_;
};

void write_block(Writer& w, const std::string& prefix, int32_t n, bool cross) {
  using F = Writer::Fill;
  const float s = 1.0f / std::sqrt(static_cast<float>(n));
  const float s4 = 1.0f / std::sqrt(static_cast<float>(4 * n));
  auto ln = [&](const std::string& p) {
    w.tensor(prefix + p + ".weight", {n}, kTypeF32, F::Ones);
    w.tensor(prefix + p + ".bias", {n}, kTypeF32, F::Zeros);
  };
  auto attn = [&](const std::string& p) {
    w.tensor(prefix + p + ".query.weight", {n, n}, kTypeF16, F::Random, s);
    w.tensor(prefix + p + ".query.bias", {n}, kTypeF32, F::Random, 0.02f);
    w.tensor(prefix + p + ".key.weight", {n, n}, kTypeF16, F::Random, s);
    w.tensor(prefix + p + ".value.weight", {n, n}, kTypeF16, F::Random, s);
    w.tensor(prefix + p + ".value.bias", {n}, kTypeF32, F::Random, 0.02f);
    w.tensor(prefix + p + ".out.weight", {n, n}, kTypeF16, F::Random, s);
    w.tensor(prefix + p + ".out.bias", {n}, kTypeF32, F::Random, 0.02f);
  };
  ln("attn_ln");
  attn("attn");
  if (cross) {
    ln("cross_attn_ln");
    attn("cross_attn");
  }
  ln("mlp_ln");
  w.tensor(prefix + "mlp.0.weight", {n, 4 * n}, kTypeF16, F::Random, s);
  w.tensor(prefix + "mlp.0.bias", {4 * n}, kTypeF32, F::Random, 0.02f);
  w.tensor(prefix + "mlp.2.weight", {4 * n, n}, kTypeF16, F::Random, s4);
  w.tensor(prefix + "mlp.2.bias", {n}, kTypeF32, F::Random, 0.02f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: make_whisper_model <test|tiny.en> <output> [seed]\n";
    return 2;
  }
  const std::string preset = argv[1];
  const uint32_t seed = argc > 3 ? static_cast<uint32_t>(std::stoul(argv[3])) : 20240611u;
  HParams hp{};
  if (preset == "test") {
    hp = {51865, 1500, 8, 2, 1, 448, 8, 2, 1, 80, 1};
  } else if (preset == "tiny.en") {
    hp = {51864, 1500, 384, 6, 4, 448, 384, 6, 4, 80, 1};
  } else {
    std::cerr << "unknown preset " << preset << "\n";
    return 2;
  }
  const std::string out = argv[2];
  const std::string tmp = out + ".partial";
  {
    Writer w(tmp, seed);
    if (!w.ok()) {
      std::cerr << "cannot write " << tmp << "\n";
      return 1;
    }
    w.i32(kMagic);
    for (int32_t v : {hp.n_vocab, hp.n_audio_ctx, hp.n_audio_state, hp.n_audio_head, hp.n_audio_layer, hp.n_text_ctx,
                      hp.n_text_state, hp.n_text_head, hp.n_text_layer, hp.n_mels, hp.ftype})
      w.i32(v);

    const int n_fft_bins = 201;
    w.i32(hp.n_mels);
    w.i32(n_fft_bins);
    for (float f : mel_filters(hp.n_mels, n_fft_bins)) w.f32(f);

    const auto vocab = vocabulary();
    w.i32(static_cast<int32_t>(vocab.size()));
    for (const auto& tok : vocab) {
      w.u32(static_cast<uint32_t>(tok.size()));
      w.bytes(tok);
    }

    using F = Writer::Fill;
    const int32_t n = hp.n_audio_state;
    const float s = 1.0f / std::sqrt(static_cast<float>(n));
    w.tensor("encoder.positional_embedding", {n, hp.n_audio_ctx}, kTypeF32, F::Random, 0.1f);
    w.tensor("encoder.conv1.weight", {3, hp.n_mels, n}, kTypeF16, F::Random, 1.0f / std::sqrt(3.0f * hp.n_mels));
    w.tensor("encoder.conv1.bias", {1, n}, kTypeF32, F::Random, 0.02f);
    w.tensor("encoder.conv2.weight", {3, n, n}, kTypeF16, F::Random, 1.0f / std::sqrt(3.0f * n));
    w.tensor("encoder.conv2.bias", {1, n}, kTypeF32, F::Random, 0.02f);
    for (int i = 0; i < hp.n_audio_layer; ++i) write_block(w, "encoder.blocks." + std::to_string(i) + ".", n, false);
    w.tensor("encoder.ln_post.weight", {n}, kTypeF32, F::Ones);
    w.tensor("encoder.ln_post.bias", {n}, kTypeF32, F::Zeros);

    w.tensor("decoder.positional_embedding", {n, hp.n_text_ctx}, kTypeF32, F::Random, 0.1f);
    w.tensor("decoder.token_embedding.weight", {n, hp.n_vocab}, kTypeF16, F::Random, s);
    for (int i = 0; i < hp.n_text_layer; ++i) write_block(w, "decoder.blocks." + std::to_string(i) + ".", n, true);
    w.tensor("decoder.ln.weight", {n}, kTypeF32, F::Ones);
    w.tensor("decoder.ln.bias", {n}, kTypeF32, F::Zeros);
    if (!w.ok()) {
      std::cerr << "write failed: " << tmp << "\n";
      return 1;
    }
  }
  if (std::rename(tmp.c_str(), out.c_str()) != 0) {
    std::perror("rename");
    return 1;
  }
  return 0;
}
