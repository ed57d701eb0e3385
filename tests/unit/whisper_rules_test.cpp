/*
 * Table-driven checks of pure rules from the engine and model helpers: thread counts, the silence
 * threshold, initial prompts, whisper error texts, the warm-up signal, the multilingual fallback
 * choice, catalogue entries, LFS pointer parsing, checksum messages and model hub addresses. None
 * of these tests loads a model. Each case table pins exact outputs, so a change to any rule shows
 * up as a failing row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "shell/app_context.hpp"
#include "whisper/engine.hpp"
#include "whisper/models_catalogue.hpp"
#include "whisper/models_download.hpp"
#include "whisper/models_selection.hpp"

using namespace whisper;
using M = WhisperModelType;

// The expected values follow one pattern. On CPU the result is the core count minus two, at least
// 1 and at most 8 (8 cores give 6, 16 give 8). On GPU it is the core count capped at 4. An unknown
// count gives 2 and 4.
TEST(WhisperRules, ThreadRule) {
  struct Case {
    std::optional<unsigned> cores;
    int cpu, gpu;
  };
  const Case cases[] = {{1, 1, 1}, {2, 1, 2}, {3, 1, 3}, {4, 2, 4}, {8, 6, 4},
                        {10, 8, 4}, {16, 8, 4}, {std::nullopt, 2, 4}};
  for (const auto& c : cases) {
    // A missing core count prints as 0 in the failure message.
    EXPECT_EQ(engine::thread_count(c.cores, false), c.cpu) << c.cores.value_or(0);
    EXPECT_EQ(engine::thread_count(c.cores, true), c.gpu) << c.cores.value_or(0);
  }
}

TEST(WhisperRules, SilenceThreshold) {
  std::vector<float> exact(4, 0.005f);  // a power of two keeps the float sum exact
  EXPECT_EQ(engine::rms(exact), 0.005f);
  // The threshold is inclusive: a level of exactly 0.005 counts as speech, while the next float
  // below it is silence.
  EXPECT_FALSE(engine::is_silence(engine::rms(exact)));
  EXPECT_TRUE(engine::is_silence(std::nextafter(0.005f, 0.0f)));
  EXPECT_TRUE(engine::is_silence(engine::rms(std::vector<float>(160, 0.0f))));
  EXPECT_FALSE(engine::is_silence(std::numeric_limits<float>::quiet_NaN()));
  std::vector<float> alternating = {0.5f, -0.5f, 0.5f, -0.5f};
  // Each square is 0.25 whatever its sign, so the mean square is 0.25 and the root is 0.5;
  // opposite signs do not cancel as they would in a plain mean.
  EXPECT_FLOAT_EQ(engine::rms(alternating), 0.5f);
}

TEST(WhisperRules, InitialPromptTable) {
  const std::string en_default = engine::kDefaultEnglishPrompt;
  // Pins the default English prompt at 102 characters, so any edit to its wording fails here.
  EXPECT_EQ(en_default.size(), 102u);
  const std::vector<std::string> terms = {"turbine", "gasket"};
  const std::vector<std::string> empty_term = {""};
  const std::vector<std::string> none;
  struct Case {
    std::string lang;
    const std::vector<std::string>* vocab;
    std::optional<std::string> prompt;
  };
  // Only the exact lowercase code "en" gets the default prompt or the English template; "EN",
  // "en-US" and "auto" get no prompt without terms. An empty list behaves like no list. English
  // wraps the terms, joined by ", ", in a fixed sentence. Other languages use the joined terms
  // alone, so a lone empty term yields nothing for French but an empty slot in the English
  // sentence.
  const Case cases[] = {
      {"en", nullptr, en_default},
      {"EN", nullptr, std::nullopt},
      {"en-US", nullptr, std::nullopt},
      {"auto", nullptr, std::nullopt},
      {"en", &none, en_default},
      {"en", &terms,
       "Hello, welcome. Important terms: turbine, gasket. This is a clear, well-punctuated transcription with proper "
       "capitalization and grammar."},
      {"fr", &terms, "turbine, gasket"},
      {"fr", &empty_term, std::nullopt},
      {"en", &empty_term,
       "Hello, welcome. Important terms: . This is a clear, well-punctuated transcription with proper capitalization "
       "and grammar."},
  };
  for (const auto& c : cases) EXPECT_EQ(engine::initial_prompt(c.lang, c.vocab), c.prompt) << c.lang;
}

// Known return codes of a full whisper run map to fixed texts; any other code, such as -6, gets
// the generic text with the code appended.
TEST(WhisperRules, FullRunDetailTexts) {
  EXPECT_EQ(engine::full_run_detail(-1), "Failed to calculate the spectrogram for some reason.");
  EXPECT_EQ(engine::full_run_detail(7), "Failed to run the encoder.");
  EXPECT_EQ(engine::full_run_detail(8), "Failed to run the decoder.");
  EXPECT_EQ(engine::full_run_detail(-6), "Generic whisper error. Varies depending on the function. Error code: -6");
}

TEST(WhisperRules, WarmupSignal) {
  auto s = engine::warmup_signal();
  // 8000 samples is half a second at the 16000 samples per second that the fixtures and the
  // engine's timing log use.
  ASSERT_EQ(s.size(), 8000u);
  EXPECT_EQ(s[0], 0.0f);
  // Exact equality at the last index requires each sample to be computed in float as 0.01 *
  // sin(0.1 * i), which also makes index 0 zero.
  EXPECT_EQ(s[7999], 0.01f * std::sin(0.1f * 7999.0f));
}

TEST(WhisperRules, MultilingualFallbackTable) {
  struct Case {
    M given;
    std::set<M> downloaded;
    std::optional<M> answer;
  };
  // The lambda stands for the downloaded set. An English-only model prefers its multilingual twin,
  // then the nearest downloaded model, with ties broken by walking order. When only English-only
  // models are downloaded, or none at all, the answer is empty.
  const Case cases[] = {
      {M::SmallEn, {M::Small, M::Medium}, M::Small},        // the twin wins over a nearer-listed model
      {M::SmallEn, {M::Tiny, M::LargeV2}, M::Tiny},         // equal distance: walking order
      {M::MediumEn, {M::LargeV3Turbo, M::LargeV2}, M::LargeV3Turbo},
      {M::LargeV3Turbo, {M::LargeV3Turbo, M::Medium}, M::Medium},
      {M::TinyEn, {M::TinyEn, M::BaseEn, M::SmallEn}, std::nullopt},
      {M::BaseEn, {}, std::nullopt},
      {M::LargeV3, {M::Tiny, M::Base}, M::Base},
      {M::Small, {M::Small}, M::Small},
  };
  for (const auto& c : cases) {
    auto got = models::choose_multilingual_fallback(c.given, [&](M m) { return c.downloaded.contains(m); });
    EXPECT_EQ(got, c.answer) << name_of(c.given);
  }
}

TEST(WhisperRules, CatalogueEntries) {
  EXPECT_EQ(models::catalogue(M::BaseEn).display_name, "Base English");
  // Every model's catalogue name must agree with display_name, so the two tables cannot drift
  // apart.
  for (M m : kAllWhisperModels) EXPECT_EQ(models::catalogue(m).display_name, display_name(m));
  EXPECT_EQ(models::file_name(M::LargeV3Turbo), "ggml-large-v3-turbo.bin");
  EXPECT_EQ(models::catalogue(M::Medium).size_label, "1.5 GB");
  EXPECT_EQ(models::catalogue(M::LargeV2).speed_rating, 1);
  EXPECT_EQ(models::catalogue(M::SmallEn).accuracy_rating, 4);
  std::set<std::string_view> files;
  for (M m : kAllWhisperModels) files.insert(models::file_name(m));
  // The set must hold 11 names, so two models sharing a file name would shrink it and fail.
  EXPECT_EQ(files.size(), 11u);
}

TEST(WhisperRules, PointerDigestParsing) {
  const std::string digest(64, 'a');
  struct Case {
    std::string text;
    std::optional<std::string> value;
  };
  // The line must begin exactly with lowercase "oid sha256:". Trailing blanks and a carriage
  // return are cut, the first matching line wins, and the value's length is not checked, as
  // "first" shows.
  const Case cases[] = {
      {"version https://git-lfs.github.com/spec/v1\noid sha256:" + digest + "\nsize 12\n", digest},
      {"oid sha256:" + digest + "  \r\nsize 1", digest},
      {"oid sha256:" + digest + "\r", digest},
      {" oid sha256:" + digest, std::nullopt},  // leading blank
      {"OID SHA256:" + digest, std::nullopt},
      {"size 12\n", std::nullopt},
      {"oid sha256:first\noid sha256:second", "first"},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(models::parse_pointer_sha256(c.text), c.value) << c.text;
}

TEST(WhisperRules, ChecksumMismatchText) {
  // Both digests are cut to their first 16 characters with "..." appended; a shorter one such as
  // "abc" still gets the ellipsis.
  EXPECT_EQ(models::checksum_mismatch_text("Base English", std::string(64, 'a'), std::string(64, 'b')),
            "Checksum mismatch for Base English. Expected: aaaaaaaaaaaaaaaa..., got: bbbbbbbbbbbbbbbb...");
  EXPECT_EQ(models::checksum_mismatch_text("X", "abc", std::string(64, 'b')),
            "Checksum mismatch for X. Expected: abc..., got: bbbbbbbbbbbbbbbb...");
}

TEST(WhisperRules, HubAddresses) {
  ::setenv(models::kModelHubUrlVar, "http://127.0.0.1:9/", 1);
  // The environment variable overrides the hub base, and its trailing slash does not double up
  // before the repository path. Downloads use resolve/main, while pointer files use raw/main.
  EXPECT_EQ(models::model_download_url(M::BaseEn), "http://127.0.0.1:9/larkspur/whisper.cpp/resolve/main/ggml-base.en.bin");
  EXPECT_EQ(models::hub_pointer_url(models::kWhisperRepo, "ggml-tiny.bin"),
            "http://127.0.0.1:9/larkspur/whisper.cpp/raw/main/ggml-tiny.bin");
  ::unsetenv(models::kModelHubUrlVar);
  // Once the variable is unset the built-in hub comes back, so the base is read again at each
  // call; it must match the model host that the built-in origins allow.
  EXPECT_EQ(models::hub_base_url(), models::kBuiltInModelHubUrl);
  EXPECT_EQ(models::hub_base_url(), config::build_inputs().origins.model_host) << "the host the pages may reach";
}
