// The settings commands as the pages call them, through the application's real dispatcher, on a
// headless application with a data folder of its own. Input: the first line is the command name,
// the rest its JSON arguments (text that is not JSON arrives as a raw payload).
#include <memory>

#include <nlohmann/json.hpp>

#include "core/utf8.hpp"
#include "fuzz_input.hpp"
#include "settings/app_settings.hpp"
#include "shell/command_table.hpp"
#include "shell/commands/command_groups.hpp"
#include "support/fake_shortcuts.hpp"
#include "support/test_app.hpp"

namespace {

struct Harness {
  testing_support::TestApp app;
  shell::CommandTable table;
  Harness() { shell::commands::register_settings_commands(table); }
};

Harness& harness() {
  static auto* h = new Harness;  // lives for the whole run; libFuzzer never returns to tear it down
  return *h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& h = harness();
  const auto [name, rest] = fuzz::first_line(fuzz::as_text(data, size));
  const shell::CommandRow* row = h.table.find(name);
  // Asynchronous rows reach the network and the system's settings pages: not this target's input.
  if (!row || row->kind != shell::CommandKind::Sync) return 0;

  // Every input starts from the defaults and an empty desktop, so each run stands on its own.
  h.app.state().settings.set(settings::AppSettings::make_default());
  platform::set_global_shortcuts(std::make_shared<testing_support::FakeShortcuts>());
  h.app.events().clear();

  nlohmann::json args = nlohmann::json::parse(rest, nullptr, false);
  if (args.is_discarded()) {
    // The webview hands over JavaScript strings, which are always valid UTF-8.
    if (!utf8::is_valid(rest)) return 0;
    args = std::string(rest);
  }
  bool answered = false;
  shell::CommandCall call{"main", std::string(name), std::move(args),
                          [&](const shell::Answer&) { answered = true; }};
  if (!shell::dispatch(h.table, h.app.handle(), call) || !answered) __builtin_trap();  // every call is answered
  h.app.shell().drain_main();
  return 0;
}
