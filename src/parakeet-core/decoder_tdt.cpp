/*
 * Turns decoded token ids into text and timed pieces. Each in-vocabulary id is looked up, its word
 * marks become spaces, a digit-only piece may gain a leading space, and special tokens are
 * dropped. A token's span runs from its own step to the next token's step, converted to seconds
 * through the hop length and 8 frames per step.
 */
#include "parakeet-core/decoder_tdt.hpp"

#include <algorithm>

#include "parakeet-core/text_util.hpp"

namespace parakeet_core {
namespace {

// Each acoustic step stands for 8 feature frames.
constexpr std::size_t kFramesPerStep = 8;

float step_seconds(std::size_t frame, std::size_t hop_length, std::size_t sampling_rate) {
  // Step 10 with hop 160 at 16000 Hz is 10 * 160 * 8 / 16000 = 0.8 seconds.
  return static_cast<float>(frame * hop_length * kFramesPerStep) / static_cast<float>(sampling_rate);
}

bool digits_only(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_special(std::string_view raw) {
  // Any text in angle brackets counts as a control token, except <unk>, which stays in the output.
  return raw.size() >= 2 && raw.front() == '<' && raw.back() == '>' && raw != "<unk>";
}

}  // namespace

std::string decode_piece(std::string_view piece) {
  std::string out;
  out.reserve(piece.size());
  while (!piece.empty()) {
    if (piece.starts_with(text::kWordMark)) {
      out.push_back(' ');
      piece.remove_prefix(text::kWordMark.size());
    } else {
      out.push_back(piece.front());
      piece.remove_prefix(1);
    }
  }
  return out;
}

std::pair<std::string, std::vector<TimedToken>> tokens_to_text(const TokenVocab& vocab,
                                                               const std::vector<std::size_t>& tokens,
                                                               const std::vector<std::size_t>& frames,
                                                               const std::vector<std::size_t>& /*durations*/,
                                                               std::size_t hop_length, std::size_t sampling_rate) {
  std::string built;
  std::vector<TimedToken> items;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    // An id outside the vocabulary is skipped, but its frame still serves as the end time of the
    // token before it.
    if (tokens[i] >= vocab.size()) continue;
    const float start = step_seconds(frames[i], hop_length, sampling_rate);
    // The last token has no successor, so it gets a fixed 10 ms span.
    const float end = i + 1 < tokens.size() ? step_seconds(frames[i + 1], hop_length, sampling_rate) : start + 0.01f;
    const std::string& raw = vocab.pieces[tokens[i]];
    std::string piece = decode_piece(raw);
    // A number after a word gets a space; after a single letter (other than "a") it stays attached.
    if (!built.empty() && !piece.starts_with(' ') && digits_only(piece)) {
      char32_t last = 0;
      const std::size_t n = text::trailing_alphabetic(built, &last);
      if (n >= 2 || (n == 1 && last == U'a')) piece.insert(piece.begin(), ' ');
    }
    // Special tokens are checked only after the spacing step. They are left out of both the text
    // and the items, so they never affect a later number's spacing.
    if (is_special(raw)) continue;
    built += piece;
    items.push_back({std::move(piece), start, end});
  }
  return {text::trim(built), std::move(items)};
}

}  // namespace parakeet_core
