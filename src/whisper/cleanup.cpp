/*
 * Trims Whisper output text and recognises output that is only a stock phrase. trim_by does both
 * kinds of trimming: it walks UTF-8 code points forward from the start and backward from the end,
 * using prev_start, while a predicate holds. The predicate is is_white_space for trim_whitespace
 * and is_edge_char for is_hallucination. strip_leading_punctuation removes its prefix patterns
 * before a final white-space trim.
 */
#include "whisper/cleanup.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "core/utf8.hpp"

namespace whisper::engine {

// The last entry starts with i followed by U+0307 because full Unicode lower-casing turns U+0130
// into those two code points, so the dotted capital spelling still matches after toLower.
const std::array<std::string_view, 49> HALLUCINATION_PHRASES = {
    "thank you",
    "thanks for watching",
    "thanks for listening",
    "subscribe",
    "like and subscribe",
    "bye",
    "goodbye",
    "you",
    "the end",
    "...",
    "so",
    ".",
    "gracias por ver el video",
    "gracias por ver el vídeo",
    "subtítulos realizados por la comunidad de amara.org",
    "gracias",
    "obrigado",
    "legendas pela comunidade amara.org",
    "merci",
    "merci d'avoir regardé cette vidéo",
    "sous-titrage société radio-canada",
    "sous-titres réalisés para la communauté d'amara.org",
    "sous-titres réalisés par la communauté d'amara.org",
    "vielen dank",
    "danke",
    "untertitelung des zdf",
    "untertitel im auftrag des zdf",
    "untertitel von stephanie geiges",
    "grazie",
    "sottotitoli creati dalla comunità amara.org",
    "ondertiteld door de amara.org gemeenschap",
    "bedankt voor het kijken",
    "ご視聴ありがとうございました",
    "ありがとうございました",
    "おやすみなさい",
    "谢谢观看",
    "谢谢大家收看",
    "字幕由amara.org社区提供",
    "请不吝点赞 订阅 转发 打赏支持明镜与点点栏目",
    "시청해주셔서 감사합니다",
    "감사합니다",
    "спасибо за просмотр",
    "субтитры сделал dimatorzok",
    "редактор субтитров а.синецкая корректор а.егорова",
    "дякую за перегляд",
    "شكرا على المشاهدة",
    "ترجمة نانسي قنقر",
    "izlediğiniz için teşekkürler",
    "i\u0307zlediğiniz için teşekkür ederim",
};

namespace {

// The code points of the Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

bool is_edge_char(char32_t c) {
  return is_white_space(c) || c == U'.' || c == U',' || c == U'!' || c == 0x3001 || c == 0x3002 || c == 0xff01 ||
         c == 0xff0c;
}

// Start of the code point that ends just before byte `end`.
std::size_t prev_start(std::string_view s, std::size_t end) {
  // end must be at least 1. The loop steps back over at most three continuation bytes (10xxxxxx);
  // if decoding from there does not cover exactly the bytes up to end, only the single byte before
  // end is taken. For "é" (C3 A9) with end 2 the start is 0.
  std::size_t i = end - 1;
  while (i > 0 && end - i < 4 && (static_cast<unsigned char>(s[i]) >> 6) == 2) --i;
  if (utf8::decode_at(s, i).length != end - i) return end - 1;
  return i;
}

template <typename Pred>
std::string_view trim_by(std::string_view s, Pred pred) {
  std::size_t b = 0, e = s.size();
  while (b < e) {
    // A byte that is not UTF-8 reads as U+FFFD, which never matches a white-space or edge character.
    const auto d = utf8::decode_at(s, b);
    if (!pred(d.code_point)) break;
    b += d.length;
  }
  // Stopping at b means a string made only of trimmed characters yields an empty view instead of
  // crossing ranges.
  while (e > b) {
    const std::size_t p = prev_start(s, e);
    if (!pred(utf8::decode_at(s, p).code_point)) break;
    e = p;
  }
  return s.substr(b, e - b);
}

// Order matters because each pattern is tried only once: "-. x" loses its "-" but keeps ". x",
// since ". " and "." were already passed, while "..., hi" becomes "hi".
constexpr std::array<std::string_view, 14> kLeadingPatterns = {
    ". ", ".", ", ", ",", "! ", "!", "? ", "?", "- ", "\u2014 ", "\u2013 ", "-", "\u2014", "\u2013"};

}  // namespace

std::string trim_whitespace(std::string_view text) { return std::string(trim_by(text, is_white_space)); }

std::string strip_leading_punctuation(std::string_view text) {
  for (std::string_view pattern : kLeadingPatterns)
    while (text.starts_with(pattern)) text.remove_prefix(pattern.size());
  return trim_whitespace(text);
}

bool is_hallucination(std::string_view text) {
  std::string lowered;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(lowered);
  // The match is on the whole string after trimming: "  Thank you!  " matches, "thank you very
  // much" does not, and '?' is not an edge character.
  const std::string_view core = trim_by(lowered, is_edge_char);
  if (core.empty()) return false;
  return std::find(HALLUCINATION_PHRASES.begin(), HALLUCINATION_PHRASES.end(), core) != HALLUCINATION_PHRASES.end();
}

}  // namespace whisper::engine
