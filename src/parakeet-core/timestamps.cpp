/*
 * Turns timed tokens into words or sentences. group_words merges tokens into words, join_words
 * renders words as text, and timestamps picks the level, building sentences from grouped words
 * that it closes at terminal punctuation.
 */
#include "parakeet-core/timestamps.hpp"

#include <algorithm>

#include "parakeet-core/text_util.hpp"

namespace parakeet_core {
namespace {

// Printable ASCII that is neither a space nor a letter or digit. Bytes of 0x80 and above never
// count, so any multi-byte UTF-8 text is not punctuation-only.
bool is_ascii_punct(char c) {
  auto u = static_cast<unsigned char>(c);
  return u > 0x20 && u < 0x7f && !((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'));
}

bool punctuation_only(std::string_view s) { return std::all_of(s.begin(), s.end(), is_ascii_punct); }

}  // namespace

// A blank token ends the current word. A later token joins the previous word when its body starts
// with a hyphen or an apostrophe, or when it has no leading space or mark and is not all ASCII
// punctuation. For example, "▁hel", "lo", "," give "hello" and ",".
std::vector<TimedToken> group_words(const std::vector<TimedToken>& items) {
  std::vector<TimedToken> words;
  std::string current;
  float start = 0.0f;
  std::string last_lower;
  // Closes the word with the end time the caller passes, which is the last joined token's end.
  auto finish = [&](float end) {
    if (current.empty()) return;
    auto lower = text::to_lower(current);
    // Consecutive repeats ("the the") keep only the first word and its times.
    if (lower != last_lower) {
      words.push_back({current, start, end});
      last_lower = std::move(lower);
    }
    current.clear();
  };

  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& item = items[i];
    if (text::trim(item.text).empty()) {
      // If no word is open, finish returns without adding anything.
      if (i > 0) finish(items[i - 1].end);
      continue;
    }
    std::string_view body = text::strip_word_mark(item.text);
    const bool hyphen = body.starts_with('-');
    const bool apostrophe = body.starts_with('\'');
    const bool leading_space = item.text.starts_with(' ') || std::string_view(item.text).starts_with(text::kWordMark);
    bool continues = false;
    if (i > 0) {
      continues = leading_space ? (hyphen || apostrophe) : (hyphen || apostrophe || !punctuation_only(item.text));
    }
    if (!continues && i > 0) finish(items[i - 1].end);
    // start is taken only from the first token of each word.
    if (current.empty()) start = item.start;
    current.append(body);
  }
  if (!items.empty()) finish(items.back().end);
  return words;
}

std::string join_words(const std::vector<TimedToken>& words) {
  // A word that is one of these characters is appended with no space before it.
  static constexpr std::string_view kAttached = "!),.:;?";
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto& w = words[i].text;
    const bool attached = w.size() == 1 && kAttached.find(w[0]) != std::string_view::npos;
    if (i > 0 && !attached) out.push_back(' ');
    out += w;
  }
  return out;
}

std::vector<TimedToken> timestamps(const std::vector<TimedToken>& items, TimestampMode mode) {
  switch (mode) {
    // Returns a copy of the tokens unchanged.
    case TimestampMode::Tokens: return items;
    case TimestampMode::Words: return group_words(items);
    case TimestampMode::Sentences: break;
  }
  std::vector<TimedToken> sentences;
  std::vector<TimedToken> current;
  auto close = [&] {
    if (current.empty()) return;
    auto joined = join_words(current);
    if (!joined.empty()) sentences.push_back({joined, current.front().start, current.back().end});
    current.clear();
  };
  for (const auto& word : group_words(items)) {
    current.push_back(word);
    // Any word containing '.', '?' or '!' anywhere closes a sentence, which then spans from its
    // first word's start to its last word's end.
    if (word.text.find_first_of(".?!") != std::string::npos) close();
  }
  // Words left after the last terminal mark still form a final sentence.
  close();
  return sentences;
}

}  // namespace parakeet_core
