// The settings rows of the application's command table, called the way the pages call them.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "shell/command_table.hpp"
#include "support/fake_shortcuts.hpp"
#include "support/test_app.hpp"

namespace {

using nlohmann::json;
using shell::Answer;

// Runs one command row the way a page does: dispatch must recognise the name, and the answer
// arrives through the callback. Because that can wait on queued main-thread work, the loop drains
// the main queue every 2 ms for up to 500 rounds before taking the result.
Answer call(testing_support::TestApp& app, const std::string& name, json args) {
  std::promise<Answer> p;
  auto f = p.get_future();
  shell::CommandCall c{"main", name, std::move(args), [&](Answer a) { p.set_value(std::move(a)); }};
  EXPECT_TRUE(shell::dispatch(shell::command_table(), app.handle(), c)) << name;
  for (int i = 0; i < 500 && f.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready; ++i) {
    app.shell().drain_main();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return f.get();
}

TEST(SettingsRows, ArgumentsResultsAndErrorTextsReachThePage) {
  testing_support::TestApp app;
  // Hotkey rows go to a fake shortcut facility. It is cleared after the table so later tests start
  // without it.
  platform::set_global_shortcuts(std::make_shared<testing_support::FakeShortcuts>());
  struct Case {
    const char* name;
    json args;
    Answer expected;
  };
  // The cases share one app and run in order, so each get sees the set before it. The id
  // "custom-q-a" built from the trimmed name " Q&A " feeds set_mode_hotkey, and "de" is placed
  // before the existing "en" in recent languages. Recording-mode names are case-sensitive
  // snake_case.
  const std::vector<Case> cases = {
      {"set_recording_mode", {{"mode", "Toggle"}}, std::unexpected(std::string("Settings error: Invalid recording mode"))},
      {"set_recording_mode", {{"mode", "push_to_talk"}}, json(nullptr)},
      {"get_recording_mode", json::object(), json("push_to_talk")},
      {"set_selected_audio_device", {{"deviceName", nullptr}}, json(nullptr)},
      {"get_selected_audio_device", json::object(), json(nullptr)},
      {"add_custom_mode", {{"name", " Q&A "}, {"systemPrompt", "p"}},
       json{{"id", "custom-q-a"}, {"name", "Q&A"}, {"system_prompt", "p"}}},
      {"set_dictionary_replacements", {{"replacements", json::array({{{"from", "a"}, {"to", "b"}}})}}, json(nullptr)},
      {"get_dictionary_replacements", json::object(), json::array({{{"from", "a"}, {"to", "b"}}})},
      {"probe_hotkey", {{"hotkey", ""}}, std::unexpected(std::string("EmptyToken(\"\")"))},
      {"set_mode_hotkey", {{"modeId", "custom-q-a"}, {"hotkey", "Ctrl+Alt+Q"}}, json(nullptr)},
      {"get_mode_hotkeys", json::object(), json{{"custom-q-a", "Ctrl+Alt+Q"}}},
      {"set_voice_enabled", {{"enabled", false}}, json(nullptr)},
      {"get_voice_enabled", json::object(), json(false)},
      {"set_language", {{"language", "de"}}, json(nullptr)},
      {"get_recent_languages", json::object(), json::array({"de", "en"})},
  };
  for (const auto& c : cases) EXPECT_EQ(call(app, c.name, c.args), c.expected) << c.name << " " << c.args.dump();
  platform::set_global_shortcuts(nullptr);
}

}  // namespace
