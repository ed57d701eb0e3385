/*
 * Turns raw samples into a transcript. Features are extracted, then the model encodes and greedily
 * decodes them, and the decoded tokens become timed text items. Those items are grouped for the
 * chosen timestamp mode. text_for_mode then builds the text from the same grouped items that are
 * returned, so the text and the timings always come from one grouping.
 */
#include "parakeet-core/transcribe.hpp"

#include "parakeet-core/decoder_tdt.hpp"
#include "parakeet-core/text_util.hpp"

namespace parakeet_core {

std::string text_for_mode(const std::vector<TimedToken>& grouped, TimestampMode mode) {
  std::string out;
  switch (mode) {
    case TimestampMode::Words: return join_words(grouped);
    case TimestampMode::Sentences:
      for (std::size_t i = 0; i < grouped.size(); ++i) {
        // Sentences get exactly one space between them and none at either end. Tokens items are
        // instead concatenated with no separator, and only the ends of the result are trimmed.
        if (i) out.push_back(' ');
        out += grouped[i].text;
      }
      return out;
    case TimestampMode::Tokens:
      for (const auto& item : grouped) out += item.text;
      return text::trim(out);
  }
  // Reached only for a value outside the three enumerators, which gives an empty text.
  return out;
}

InferResult<TdtTranscript> transcribe_samples(const ParakeetTdt& recogniser, std::vector<float> samples,
                                              std::uint32_t sample_rate, std::uint16_t channels,
                                              std::optional<TimestampMode> mode) {
  auto features = extract_features(std::move(samples), sample_rate, channels, recogniser.preprocessor);
  if (!features) return std::unexpected(features.error());
  auto decoded = encode_and_decode(recogniser.model, std::move(*features));
  if (!decoded) return std::unexpected(decoded.error());
  auto [pieces, items] = tokens_to_text(recogniser.vocab, decoded->tokens, decoded->frames, decoded->durations,
                                        recogniser.preprocessor.hop_length, recogniser.preprocessor.sampling_rate);
  // A caller that passes no mode gets Tokens grouping and Tokens text.
  const auto m = mode.value_or(TimestampMode::Tokens);
  auto grouped = timestamps(items, m);
  auto text = text_for_mode(grouped, m);
  return TdtTranscript{std::move(text), std::move(grouped)};
}

}  // namespace parakeet_core
