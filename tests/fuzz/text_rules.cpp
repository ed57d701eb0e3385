// The rules every transcript goes through: the Whisper clean-up and hallucination filter, the
// Parakeet token text helpers and the user's dictionary replacements. Input: the first line is a
// rule's phrase, the second its replacement, the rest the transcript.
#include "fuzz_input.hpp"
#include "hotkeys/replacements.hpp"
#include "parakeet-core/text_util.hpp"
#include "whisper/cleanup.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  (void)whisper::engine::strip_leading_punctuation(text);
  (void)whisper::engine::is_hallucination(text);
  (void)whisper::engine::trim_whitespace(text);
  (void)parakeet_core::text::trim(text);
  (void)parakeet_core::text::to_lower(text);
  (void)parakeet_core::text::trailing_alphabetic(text);
  (void)parakeet_core::text::strip_word_mark(text);

  const auto [from, rest] = fuzz::first_line(text);
  const auto [to, transcript] = fuzz::first_line(rest);
  const std::vector<settings::DictionaryReplacement> rules{{std::string(from), std::string(to)}};
  (void)hotkeys::apply_replacements(std::string(transcript), rules);
  return 0;
}
