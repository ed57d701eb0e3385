// The generated "fixed" model through our engine: whatever audio and settings reach whisper.cpp,
// the text is its one phrase, decoded in a few confident steps (the end-to-end tests rely on both).
#include <gtest/gtest.h>

#include <whisper.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "audio/resample.hpp"
#include "support/test_app.hpp"
#include "whisper/audio_fixtures.hpp"
#include "whisper/engine.hpp"

using namespace whisper::engine;

namespace {

// Path of the generated fixed model, set by the build; every decode of it is expected to yield
// kPhrase.
const std::string kModel = SAYLOOM_FIXED_MODEL;
constexpr const char* kPhrase = "Hello world";

// espeak-ng speech at 16 kHz, through the resampler the recordings go through.
std::vector<float> speech(const std::string& sentence) {
  testing_support::TempDir dir;
  const auto wav = dir.path() / "speech.wav";
  // Writes a WAV of the sentence with espeak-ng. The sentence is placed inside single quotes in a
  // shell command, so it must not contain one itself.
  EXPECT_EQ(std::system(("espeak-ng -w '" + wav.string() + "' '" + sentence + "'").c_str()), 0);
  std::ifstream f(wav, std::ios::binary);
  // Reads the 44-byte canonical WAV header; the sample rate is the 32-bit field at byte offset 24,
  // and 16-bit samples follow, scaled by 1/32768 into [-1, 1).
  char header[44];
  f.read(header, sizeof header);
  std::uint32_t rate = 0;
  std::memcpy(&rate, header + 24, 4);
  std::vector<float> pcm;
  std::int16_t s;
  while (f.read(reinterpret_cast<char*>(&s), 2)) pcm.push_back(static_cast<float>(s) / 32768.0f);
  // Resampled to 16 kHz mono as recordings are; on failure the check fails and an empty buffer is
  // returned.
  auto out = audio::resample::resample_to_16khz_mono(pcm, rate);
  EXPECT_TRUE(out);
  return out ? *out : std::vector<float>{};
}

std::shared_ptr<WhisperEngine> engine() {
  // Static, so the model loads once and every test in the file shares the engine, while the check
  // still runs on each call.
  static auto e = load(kModel, false);
  EXPECT_TRUE(e) << e.error().display();
  return e ? *e : nullptr;
}

}  // namespace

TEST(FixedWhisperModel, SaysItsPhraseWhateverTheAudioLanguageAndPrompt) {
  auto e = engine();
  ASSERT_TRUE(e);
  const auto spoken = speech("Please write this sentence into the window in front.");
  // More than one second of speech at 16 kHz.
  ASSERT_GT(spoken.size(), 16000u);
  struct Case {
    const char* name;
    std::vector<float> audio;
    std::string language;
    std::vector<std::string> vocabulary;
  };
  const std::vector<Case> cases = {
      {"speech, English with the default prompt", spoken, "en", {}},
      {"speech, detected language", spoken, "auto", {}},
      {"speech, vocabulary prompt", spoken, "en", {"turbine", "gasket"}},
      {"tone, German without a prompt", testing_support::tone_with_noise(0.6), "de", {}},
  };
  for (const auto& c : cases) {
    auto t = transcribe_with_vocab(*e, c.audio, c.vocabulary, c.language);
    ASSERT_TRUE(t) << c.name << ": " << t.error().display();
    EXPECT_EQ(t->text, kPhrase) << c.name;
    // Between <|0.00|> and <|1.00|>.
    EXPECT_DOUBLE_EQ(t->voiced_seconds, 1.0) << c.name;
    // A detected language is reported only when the language is "auto".
    EXPECT_EQ(t->detected_language.has_value(), c.language == "auto") << c.name;
  }
  auto live = transcribe_live(*e, spoken, "en");
  ASSERT_TRUE(live);
  EXPECT_EQ(*live, kPhrase);
}

TEST(FixedWhisperModel, SaysItOncePerThirtySecondWindow) {
  auto e = engine();
  ASSERT_TRUE(e);
  // Forty seconds spans two 30-second windows, so the phrase comes out twice, joined by one space.
  auto t = transcribe(*e, testing_support::tone_with_noise(40.0), "en");
  ASSERT_TRUE(t) << t.error().display();
  EXPECT_EQ(t->text, std::string(kPhrase) + " " + kPhrase);
}

TEST(FixedWhisperModel, EveryTokenIsAlmostCertainSoNothingFallsBackOrCountsAsNoSpeech) {
  auto e = engine();
  ASSERT_TRUE(e);
  whisper_context* ctx = e->context.get();
  // Drives whisper.cpp directly with its own state and greedy sampling, bypassing the engine's
  // prompt and silence checks, so that per-token data can be inspected.
  whisper_state* state = whisper_init_state(ctx);
  ASSERT_NE(state, nullptr);
  whisper_full_params p = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
  p.language = "en";
  p.n_threads = 2;
  p.print_progress = false;
  p.no_context = true;
  const auto audio = speech("One two three.");
  ASSERT_EQ(whisper_full_with_state(ctx, state, p, audio.data(), static_cast<int>(audio.size())), 0);
  ASSERT_EQ(whisper_full_n_segments_from_state(state), 1);
  // A no-speech probability below 0.01, with every token above 0.999, means no temperature
  // fallback runs and no segment is dropped as silence.
  EXPECT_LT(whisper_full_get_segment_no_speech_prob_from_state(state, 0), 0.01f);
  std::vector<std::string> tokens;
  for (int i = 0; i < whisper_full_n_tokens_from_state(state, 0); ++i) {
    const auto data = whisper_full_get_token_data_from_state(state, 0, i);
    tokens.push_back(whisper_token_to_str(ctx, data.id));
    EXPECT_GT(data.p, 0.999f) << tokens.back();
  }
  // A begin timestamp, the two words, then a closing timestamp token.
  EXPECT_EQ(tokens, (std::vector<std::string>{"[_BEG_]", " Hello", " world", "[_TT_50]"}));
  whisper_free_state(state);
}
