// Writes a ggml Whisper model file that whisper.cpp loads and runs: the real header, a Slaney mel
// filter bank, a byte-level vocabulary and every tensor with the shapes the loader checks, filled
// with random weights from a fixed seed. Its text is arbitrary; its compute cost is that of the
// dimensions chosen.
//
//   make_whisper_model <preset> <output> [seed]
//   presets: "test"    tiny multilingual model (a few hundred KB of weights) for the tests
//            "tiny.en" the dimensions of the English-only tiny model, for the benchmark
//            "fixed"   small multilingual model whose decoder is wired by hand to say kFixedPhrase
//                      for any audio that reaches it, in a handful of confident steps
#include <algorithm>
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

  // A tensor with the given values (ggml order), stored as f16 or f32.
  void tensor_values(const std::string& name, std::vector<int32_t> ne, int32_t type, const std::vector<float>& v) {
    i32(static_cast<int32_t>(ne.size()));
    i32(static_cast<int32_t>(name.size()));
    i32(type);
    for (int32_t d : ne) i32(d);
    bytes(name);
    for (float x : v) {
      if (type == kTypeF16) {
        const uint16_t h = to_half(x);
        out_.write(reinterpret_cast<const char*>(&h), 2);
      } else {
        f32(x);
      }
    }
  }
  std::vector<float> random(size_t count, float scale) {
    std::normal_distribution<float> dist(0.0f, scale);
    std::vector<float> v(count);
    for (auto& x : v) x = dist(rng_);
    return v;
  }

private:
  std::ofstream out_;
  std::mt19937 rng_;
};

void write_layer_norm(Writer& w, const std::string& name, int32_t n) {
  w.tensor(name + ".weight", {n}, kTypeF32, Writer::Fill::Ones);
  w.tensor(name + ".bias", {n}, kTypeF32, Writer::Fill::Zeros);
}

// An attention block with random projections; a silent one writes nothing into the residual
// stream, because its output projection is zero.
void write_attention(Writer& w, const std::string& name, int32_t n, float scale, bool silent = false) {
  using F = Writer::Fill;
  w.tensor(name + ".query.weight", {n, n}, kTypeF16, F::Random, scale);
  w.tensor(name + ".query.bias", {n}, kTypeF32, F::Random, 0.02f);
  w.tensor(name + ".key.weight", {n, n}, kTypeF16, F::Random, scale);
  w.tensor(name + ".value.weight", {n, n}, kTypeF16, F::Random, scale);
  w.tensor(name + ".value.bias", {n}, kTypeF32, F::Random, 0.02f);
  if (silent) {
    w.tensor(name + ".out.weight", {n, n}, kTypeF16, F::Zeros);
    w.tensor(name + ".out.bias", {n}, kTypeF32, F::Zeros);
  } else {
    w.tensor(name + ".out.weight", {n, n}, kTypeF16, F::Random, scale);
    w.tensor(name + ".out.bias", {n}, kTypeF32, F::Random, 0.02f);
  }
}

void write_block(Writer& w, const std::string& prefix, int32_t n, bool cross) {
  using F = Writer::Fill;
  const float s = 1.0f / std::sqrt(static_cast<float>(n));
  const float s4 = 1.0f / std::sqrt(static_cast<float>(4 * n));
  auto ln = [&](const std::string& p) { write_layer_norm(w, prefix + p, n); };
  auto attn = [&](const std::string& p) { write_attention(w, prefix + p, n, s); };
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

// The special token ids whisper.cpp derives from n_vocab when it loads the file.
struct SpecialTokens {
  int32_t eot, sot, translate, transcribe, beg;
};
SpecialTokens special_tokens(int32_t n_vocab) {
  const bool multilingual = n_vocab >= 51865;
  const int32_t languages = n_vocab - 51765 - (multilingual ? 1 : 0);
  const int32_t dt = multilingual ? languages - 98 : 0;
  const int32_t m = multilingual ? 1 : 0;
  return {50256 + m, 50257 + m, 50357 + dt, 50358 + dt, 50363 + dt};
}

// The text the "fixed" model gives, once per 30 s window, after whisper.cpp's trimming.
constexpr const char* kFixedPhrase = "Hello world";

// A decoder that ignores the audio and says kFixedPhrase between two timestamps. Both attention
// outputs are zero, so each position's state is its own token embedding; the one MLP then works as
// a lookup table from that token to the next: the task token -> <|0.00|> -> " Hello" -> " world" ->
// <|1.00|> -> end of text. The chain's tokens get orthogonal zero-mean embeddings (rows of a
// Hadamard matrix, which the layer norms keep as they are) much longer than the random ones, so
// each step wins by a wide margin: no temperature fallback and no no-speech verdict. A single
// timestamp before the end makes whisper.cpp skip the rest of the window, so the phrase comes once
// per window whatever the audio's length.
void write_fixed_decoder(Writer& w, const HParams& hp) {
  using F = Writer::Fill;
  const int32_t n = hp.n_text_state;
  const auto tok = special_tokens(hp.n_vocab);
  const auto vocab = vocabulary();
  auto id_of = [&](const std::string& text) {
    return static_cast<int32_t>(std::find(vocab.begin(), vocab.end(), text) - vocab.begin());
  };
  const int32_t hello = id_of(" Hello"), world = id_of(" world");
  const int32_t end_ts = tok.beg + 50;  // <|1.00|>
  const std::vector<std::pair<int32_t, int32_t>> next = {
      {tok.transcribe, tok.beg}, {tok.translate, tok.beg}, {tok.beg, hello},
      {hello, world},            {world, end_ts},          {end_ts, tok.eot}};
  const std::vector<int32_t> chain = {tok.transcribe, tok.translate, tok.beg, hello, world, end_ts, tok.eot};
  // Row i + 1 of the Sylvester Hadamard matrix, normalised: row 0 (all ones) has a mean.
  auto direction = [&](int32_t token) {
    const auto i = static_cast<uint32_t>(std::find(chain.begin(), chain.end(), token) - chain.begin()) + 1;
    std::vector<float> u(n);
    for (int32_t j = 0; j < n; ++j)
      u[j] = (__builtin_popcount(i & static_cast<uint32_t>(j)) % 2 ? -1.0f : 1.0f) / std::sqrt(static_cast<float>(n));
    return u;
  };
  constexpr float kEmbed = 8.0f;    // length of a chain token's embedding (random ones are about 1)
  constexpr float kDetect = 2.0f;   // fc1 gain: +-kDetect*sqrt(n)/2 for the matching token or another
  constexpr float kWrite = 10.0f;   // fc2 gain: the next token's direction outweighs the current one
  const float s = 1.0f / std::sqrt(static_cast<float>(n));
  const float root_n = std::sqrt(static_cast<float>(n));

  w.tensor("decoder.positional_embedding", {n, hp.n_text_ctx}, kTypeF32, F::Random, 0.01f);
  auto te = w.random(static_cast<size_t>(n) * hp.n_vocab, s);
  for (int32_t t : chain) {
    const auto u = direction(t);
    for (int32_t j = 0; j < n; ++j) te[static_cast<size_t>(t) * n + j] = kEmbed * u[j];
  }
  w.tensor_values("decoder.token_embedding.weight", {n, hp.n_vocab}, kTypeF16, te);

  const std::string p = "decoder.blocks.0.";
  auto ln = [&](const std::string& name) { write_layer_norm(w, p + name, n); };
  auto silent_attn = [&](const std::string& name) { write_attention(w, p + name, n, s, true); };
  ln("attn_ln");
  silent_attn("attn");
  ln("cross_attn_ln");
  silent_attn("cross_attn");
  ln("mlp_ln");
  const int32_t hidden = 4 * n;
  std::vector<float> fc1(static_cast<size_t>(hidden) * n, 0.0f), fc1_b(hidden, 0.0f);
  std::vector<float> fc2(static_cast<size_t>(n) * hidden, 0.0f);
  for (size_t r = 0; r < next.size(); ++r) {
    const auto from = direction(next[r].first), to = direction(next[r].second);
    for (int32_t j = 0; j < n; ++j) {
      fc1[r * n + j] = kDetect * from[j];
      fc2[static_cast<size_t>(j) * hidden + r] = kWrite * to[j];
    }
    fc1_b[r] = -kDetect * root_n / 2.0f;
  }
  w.tensor_values(p + "mlp.0.weight", {n, hidden}, kTypeF16, fc1);
  w.tensor_values(p + "mlp.0.bias", {hidden}, kTypeF32, fc1_b);
  w.tensor_values(p + "mlp.2.weight", {hidden, n}, kTypeF16, fc2);
  w.tensor(p + "mlp.2.bias", {n}, kTypeF32, F::Zeros);
  w.tensor("decoder.ln.weight", {n}, kTypeF32, F::Ones);
  w.tensor("decoder.ln.bias", {n}, kTypeF32, F::Zeros);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: make_whisper_model <test|tiny.en|fixed> <output> [seed]\n";
    return 2;
  }
  const std::string preset = argv[1];
  const uint32_t seed = argc > 3 ? static_cast<uint32_t>(std::stoul(argv[3])) : 20240611u;
  HParams hp{};
  if (preset == "test") {
    hp = {51865, 1500, 8, 2, 1, 448, 8, 2, 1, 80, 1};
  } else if (preset == "tiny.en") {
    hp = {51864, 1500, 384, 6, 4, 448, 384, 6, 4, 80, 1};
  } else if (preset == "fixed") {
    // One decoder layer: two would make whisper.cpp take it for a distilled model and drop timestamps.
    hp = {51865, 1500, 32, 2, 1, 448, 32, 2, 1, 80, 1};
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

    if (preset == "fixed") {
      write_fixed_decoder(w, hp);
    } else {
      w.tensor("decoder.positional_embedding", {n, hp.n_text_ctx}, kTypeF32, F::Random, 0.1f);
      w.tensor("decoder.token_embedding.weight", {n, hp.n_vocab}, kTypeF16, F::Random, s);
      for (int i = 0; i < hp.n_text_layer; ++i) write_block(w, "decoder.blocks." + std::to_string(i) + ".", n, true);
      w.tensor("decoder.ln.weight", {n}, kTypeF32, F::Ones);
      w.tensor("decoder.ln.bias", {n}, kTypeF32, F::Zeros);
    }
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
