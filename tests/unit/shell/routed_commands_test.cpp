/*
 * Checks the settings rows of the command table end to end. Each step calls a command by name with
 * page-style arguments and compares the exact answer, whether a value or an error text. All steps
 * share one app, so each getter sees the effect of the setters before it, including refused
 * setters that must leave the value alone.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "shell/command_table.hpp"
#include "support/command_call.hpp"
#include "support/test_app.hpp"

using nlohmann::json;
using shell::Answer;

using testing_support::call_command;

// The rows route the pages' camelCase keys to the bodies and answer in the pages' shapes.
TEST(RoutedCommands, SettingsRowsReadTheirKeysAndAnswerInPageShape) {
  // One app for all steps; later steps depend on what earlier setters stored.
  testing_support::TestApp app;
  // Per the rows, extra arguments are ignored, and a missing one fails with the command named. A
  // null deviceName clears the choice. The custom mode's id comes from its name, as in "Email
  // Reply" giving "custom-email-reply".
  struct Step {
    const char* name;
    json args;
    Answer answer;
  } steps[] = {
      {"set_auto_paste", {{"enabled", false}}, json(nullptr)},
      {"get_auto_paste", {{"ignored", 1}}, json(false)},
      {"set_auto_paste", json::object(), std::unexpected("missing argument \"enabled\" of command set_auto_paste")},
      {"get_auto_paste", json::object(), json(false)},
      {"set_pill_idle_style", {{"style", "Orb"}}, std::unexpected("Settings error: Unknown pill idle style: Orb")},
      {"get_pill_idle_style", json::object(), json("wordmark")},
      {"set_selected_audio_device", {{"deviceName", "USB Mic"}}, json(nullptr)},
      {"get_selected_audio_device", json::object(), json("USB Mic")},
      {"set_selected_audio_device", {{"deviceName", nullptr}}, json(nullptr)},
      {"get_selected_audio_device", json::object(), json(nullptr)},
      {"add_custom_mode", {{"name", "Email Reply"}, {"systemPrompt", "Be brief."}},
       json{{"id", "custom-email-reply"}, {"name", "Email Reply"}, {"system_prompt", "Be brief."}}},
      {"update_custom_mode", {{"id", "custom-email-reply"}, {"name", "Mail"}, {"systemPrompt", "Shorter."}},
       json(nullptr)},
      {"get_custom_modes", json::object(),
       json::array({{{"id", "custom-email-reply"}, {"name", "Mail"}, {"system_prompt", "Shorter."}}})},
      {"set_dictionary_replacements", {{"replacements", json::array({{{"from", "teh"}, {"to", "the"}}})}},
       json(nullptr)},
      {"get_dictionary_replacements", json::object(), json::array({{{"from", "teh"}, {"to", "the"}}})},
      {"set_voice_enabled", {{"enabled", false}}, json(nullptr)},
      {"get_voice_enabled", json::object(), json(false)},
  };
  // Steps run in order; reordering them would change what each getter answers.
  for (const auto& s : steps) {
    // The trace names the command and its arguments, so a failing step can be spotted among
    // repeated command names.
    SCOPED_TRACE(std::string(s.name) + " " + s.args.dump());
    EXPECT_EQ(call_command(app, s.name, s.args), s.answer);
  }
}
