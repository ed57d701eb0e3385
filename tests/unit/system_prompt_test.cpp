/*
 * Tests how the system prompt is assembled from a mode and a language. Built-in modes give fixed
 * texts, and a language other than English puts a language instruction before them. A custom mode
 * from the settings replaces the prompt entirely. kGeneric and named() rebuild the two instruction
 * forms, so tests compare whole strings.
 */
#include <gtest/gtest.h>

#include "providers/system_prompt.hpp"
#include "support/test_app.hpp"

using providers::build_system_prompt;

namespace {
// Instruction for any code not found in the language table, including empty and "auto".
const std::string kGeneric = "Respond in the same language as the input text. Do not translate or switch languages. ";
std::string named(const std::string& name) {
  return "The user is dictating in " + name + ". Respond in the same language as the input text (" + name +
         "). Do not translate or switch languages. ";
}
}  // namespace

// Byte lengths pin each text exactly. For "de" the result must be the German instruction followed
// by the unchanged English prompt, so the language part is a pure prefix.
TEST(SystemPrompt, EveryBuiltInModeHasItsPromptAndLength) {
  struct Case {
    const char* mode;
    std::size_t bytes;
    const char* begins;
  } cases[] = {
      {"clean-up", 321, "You are a minimal text editor."},
      {"professional-email", 273, "You are an email writing assistant."},
      {"chat-message", 327, "You are a messaging assistant."},
      {"meeting-notes", 665, "You are a meeting notes assistant."},
      {"bullet-points", 271, "You are a text formatting assistant."},
      {"status-update", 302, "You are a status update assistant."},
      {"ticket", 310, "You are a ticket writing assistant."},
  };
  testing_support::TestApp app;
  for (const auto& c : cases) {
    const auto p = build_system_prompt(app.handle(), c.mode, "en");
    EXPECT_EQ(p.size(), c.bytes) << c.mode;
    EXPECT_TRUE(p.starts_with(c.begins)) << c.mode;
    EXPECT_TRUE(p.ends_with("no explanation.") || p.ends_with("no explanation or preamble.")) << c.mode;
    EXPECT_EQ(build_system_prompt(app.handle(), c.mode, "de"), named("German") + p) << c.mode;
  }
  const auto notes = build_system_prompt(app.handle(), "meeting-notes", "en");
  EXPECT_NE(notes.find(" \xe2\x80\x94 never indent"), std::string::npos);
  EXPECT_NE(notes.find("'Key points:'"), std::string::npos);
}

// Lookups are exact. "en" gives no instruction, while uppercase codes, regional suffixes, a
// leading space and codes absent from the table, such as "jv" beside the listed "jw", get the
// generic text.
TEST(SystemPrompt, LanguageInstructionTable) {
  struct Case {
    const char* code;
    std::string instruction;
  } cases[] = {
      {"en", ""},
      {"de", named("German")},
      {"yue", named("Cantonese")},
      {"haw", named("Hawaiian")},
      {"jw", named("Javanese")},
      {"nn", named("Norwegian Nynorsk")},
      {"ht", named("Haitian Creole")},
      {"yo", named("Yoruba")},
      {"he", named("Hebrew")},
      {"jv", kGeneric},
      {"zh-TW", kGeneric},
      {"en-US", kGeneric},
      {"EN", kGeneric},
      {"auto", kGeneric},
      {"", kGeneric},
      {" de", kGeneric},
  };
  for (const auto& c : cases) EXPECT_EQ(providers::language_instruction(c.code), c.instruction) << c.code;
}

// An explicit language argument, even an empty one, overrides the settings language. Only nullopt
// reads the setting, and "en" there yields the bare prompt.
TEST(SystemPrompt, LanguageArgumentWinsOverTheSetting) {
  testing_support::TestApp app;
  const std::string cleanup(*providers::builtin_mode_prompt("clean-up"));
  app.state().settings.with([](auto& s) { s.language = "fr"; });
  EXPECT_EQ(build_system_prompt(app.handle(), "clean-up", std::nullopt), named("French") + cleanup);
  EXPECT_EQ(build_system_prompt(app.handle(), "clean-up", ""), kGeneric + cleanup);
  app.state().settings.with([](auto& s) { s.language = "en"; });
  EXPECT_EQ(build_system_prompt(app.handle(), "clean-up", "fr"), named("French") + cleanup);
  EXPECT_EQ(build_system_prompt(app.handle(), "clean-up", std::nullopt), cleanup);
}

TEST(SystemPrompt, CustomModes) {
  testing_support::TestApp app;
  const std::string cleanup(*providers::builtin_mode_prompt("clean-up"));
  app.state().settings.with([](auto& s) {
    s.custom_modes = {{"custom-standup", "Standup", "Summarise as a standup."},
                      {"custom-standup", "Second", "Never used."},
                      {"custom-empty", "Empty", ""},
                      {"ticket", "Shadow", "Never consulted."}};
  });
  // The first custom mode with a matching id wins, and its prompt is returned as is, with no
  // language prefix, even when empty.
  EXPECT_EQ(build_system_prompt(app.handle(), "custom-standup", "de"), "Summarise as a standup.");
  EXPECT_EQ(build_system_prompt(app.handle(), "custom-empty", "de"), "");
  // A custom mode reusing a built-in id is ignored in favour of the built-in prompt.
  EXPECT_EQ(build_system_prompt(app.handle(), "ticket", "en"), *providers::builtin_mode_prompt("ticket"));
  // Unknown ids, including a case variant of a built-in one, fall back to clean-up with the
  // language prefix.
  for (const char* unknown : {"custom-gone", "none", "Clean-Up"})
    EXPECT_EQ(build_system_prompt(app.handle(), unknown, "de"), named("German") + cleanup) << unknown;
}
