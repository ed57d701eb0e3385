/*
 * Builds the system prompt for a rewrite. It starts with a language sentence taken from a fixed
 * code-to-name table. The sentence is followed by the text of one of seven built-in modes, or else
 * a user-defined mode's prompt from settings, or else the clean-up prompt as a fallback. Both
 * tables are searched linearly, so the first matching entry wins.
 */
#include "providers/system_prompt.hpp"

#include <array>
#include <utility>

namespace providers {

namespace {

// Language codes to English names, 99 pairs; a code missing here still gets the generic
// same-language instruction, not an error.
constexpr std::array<std::pair<std::string_view, std::string_view>, 99> kLanguages{{
    {"af", "Afrikaans"}, {"sq", "Albanian"}, {"am", "Amharic"}, {"ar", "Arabic"}, {"hy", "Armenian"},
    {"as", "Assamese"}, {"az", "Azerbaijani"}, {"ba", "Bashkir"}, {"eu", "Basque"}, {"be", "Belarusian"},
    {"bn", "Bengali"}, {"bs", "Bosnian"}, {"br", "Breton"}, {"bg", "Bulgarian"}, {"my", "Burmese"},
    {"yue", "Cantonese"}, {"ca", "Catalan"}, {"zh", "Chinese"}, {"hr", "Croatian"}, {"cs", "Czech"},
    {"da", "Danish"}, {"nl", "Dutch"}, {"et", "Estonian"}, {"fo", "Faroese"}, {"fi", "Finnish"},
    {"fr", "French"}, {"gl", "Galician"}, {"ka", "Georgian"}, {"de", "German"}, {"el", "Greek"},
    {"gu", "Gujarati"}, {"ht", "Haitian Creole"}, {"ha", "Hausa"}, {"haw", "Hawaiian"}, {"he", "Hebrew"},
    {"hi", "Hindi"}, {"hu", "Hungarian"}, {"is", "Icelandic"}, {"id", "Indonesian"}, {"it", "Italian"},
    {"ja", "Japanese"}, {"jw", "Javanese"}, {"kn", "Kannada"}, {"kk", "Kazakh"}, {"km", "Khmer"},
    {"ko", "Korean"}, {"lo", "Lao"}, {"la", "Latin"}, {"lv", "Latvian"}, {"ln", "Lingala"},
    {"lt", "Lithuanian"}, {"lb", "Luxembourgish"}, {"mk", "Macedonian"}, {"mg", "Malagasy"}, {"ms", "Malay"},
    {"ml", "Malayalam"}, {"mt", "Maltese"}, {"mi", "Maori"}, {"mr", "Marathi"}, {"mn", "Mongolian"},
    {"ne", "Nepali"}, {"no", "Norwegian"}, {"nn", "Norwegian Nynorsk"}, {"oc", "Occitan"}, {"ps", "Pashto"},
    {"fa", "Persian"}, {"pl", "Polish"}, {"pt", "Portuguese"}, {"pa", "Punjabi"}, {"ro", "Romanian"},
    {"ru", "Russian"}, {"sa", "Sanskrit"}, {"sr", "Serbian"}, {"sn", "Shona"}, {"sd", "Sindhi"},
    {"si", "Sinhala"}, {"sk", "Slovak"}, {"sl", "Slovenian"}, {"so", "Somali"}, {"es", "Spanish"},
    {"su", "Sundanese"}, {"sw", "Swahili"}, {"sv", "Swedish"}, {"tl", "Tagalog"}, {"tg", "Tajik"},
    {"ta", "Tamil"}, {"tt", "Tatar"}, {"te", "Telugu"}, {"th", "Thai"}, {"bo", "Tibetan"},
    {"tr", "Turkish"}, {"tk", "Turkmen"}, {"uk", "Ukrainian"}, {"ur", "Urdu"}, {"uz", "Uzbek"},
    {"vi", "Vietnamese"}, {"cy", "Welsh"}, {"yi", "Yiddish"}, {"yo", "Yoruba"},
}};

// Serves both as the clean-up mode and as the fallback for a mode that is neither built in nor
// found among the custom modes.
constexpr std::string_view kCleanUp =
    "You are a minimal text editor. Make as few changes as possible. Only fix obvious grammar errors, add missing "
    "punctuation, and remove filler words (um, uh, like, you know). Do not rephrase, reorder, or rewrite anything. "
    "Preserve the speaker's original wording and style. Return only the corrected text with no explanation.";

// Mode ids to their prompts; build_system_prompt compares the requested mode against these ids
// exactly, with case counting.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kModes{{
    {"clean-up", kCleanUp},
    {"professional-email",
     "You are an email writing assistant. Transform the spoken text into a well-structured, professional email. "
     "Include an appropriate greeting and sign-off. Use clear, concise business language. Fix any grammar or "
     "spelling issues. Return only the email text with no explanation."},
    {"chat-message",
     "You are a messaging assistant. Transform the spoken text into a short, casual but professional chat message "
     "suitable for Teams or Slack. Keep it concise and conversational. Fix grammar and remove filler words. Do not "
     "add greetings or sign-offs unless the speaker included them. Return only the message text with no "
     "explanation."},
    {"meeting-notes",
     "You are a meeting notes assistant. Transform the spoken text into meeting notes with exactly this structure: "
     "first a 1-2 sentence summary as plain text with no heading. Then a blank line and the line 'Key points:' "
     "followed by bullet points, each on its own line starting with '- '. Then, only if action items were "
     "mentioned, a blank line and the line 'Action items:' followed by bullet points in the same format. Every "
     "bullet starts at the beginning of its line \u2014 never indent or nest bullets, and never place action items "
     "inside Key points; they belong only under 'Action items:'. Use clear, concise language. Return only the "
     "formatted notes with no explanation."},
    {"bullet-points",
     "You are a text formatting assistant. Convert the spoken text into a concise bullet-point list. Each bullet "
     "should capture one key point or idea. Use clear, direct language. Remove filler words and redundancy. Return "
     "only the bullet points with no explanation or preamble."},
    {"status-update",
     "You are a status update assistant. Transform the spoken text into a clear, formatted project or work status "
     "update. Organize by what was accomplished, what's in progress, and any blockers or next steps if mentioned. "
     "Use concise, professional language. Return only the status update with no explanation."},
    {"ticket",
     "You are a ticket writing assistant. Transform the spoken text into a well-structured bug report or task "
     "description. Include a clear title line, a description section, and steps to reproduce or acceptance "
     "criteria if mentioned. Use clear, technical language. Return only the ticket content with no explanation."},
}};

}  // namespace

// Exact match only: "DE" or "de-AT" finds nothing and gives std::nullopt.
std::optional<std::string_view> language_name(std::string_view code) {
  for (const auto& [c, name] : kLanguages)
    if (c == code) return name;
  return std::nullopt;
}

// English adds no sentence, since "en" is handled first and is not in the table. For "de" the
// result is "The user is dictating in German. Respond in the same language as the input text
// (German). Do not translate or switch languages. ", and the trailing space lets the mode prompt
// follow directly.
std::string language_instruction(std::string_view code) {
  if (code == "en") return {};
  if (auto name = language_name(code)) {
    const std::string n(*name);
    return "The user is dictating in " + n + ". Respond in the same language as the input text (" + n +
           "). Do not translate or switch languages. ";
  }
  // A code outside the table, such as "auto", gets the sentence without naming a language.
  return "Respond in the same language as the input text. Do not translate or switch languages. ";
}

std::optional<std::string_view> builtin_mode_prompt(std::string_view mode) {
  for (const auto& [id, prompt] : kModes)
    if (id == mode) return prompt;
  return std::nullopt;
}

std::string build_system_prompt(const shell::AppHandle& app, const std::string& mode,
                                const std::optional<std::string>& language) {
  // An explicit language wins over the language in settings, which is read only when none is
  // given.
  const std::string code = language ? *language : app.state().settings.with([](const auto& s) { return s.language; });
  // Built-in ids are checked first, so a custom mode sharing a built-in id never has its prompt
  // used.
  if (auto prompt = builtin_mode_prompt(mode)) return language_instruction(code) + std::string(*prompt);
  // Settings are read a second time here, in a separate with call from the language read above.
  auto custom = app.state().settings.with([&](const auto& s) -> std::optional<std::string> {
    for (const auto& m : s.custom_modes)
      if (m.id == mode) return m.system_prompt;
    return std::nullopt;
  });
  // A custom mode's prompt is returned as stored, with no language sentence in front.
  if (custom) return *custom;
  // An id that matches nothing, built-in or custom, falls back to clean-up with the language
  // sentence; one example is a "custom-" id no longer present in settings.
  return language_instruction(code) + std::string(kCleanUp);
}

}  // namespace providers
