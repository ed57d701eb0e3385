// The built main page's settings view in the real WebKitGTK shell with the real command table and
// the shell's own launch-at-login facility: "Launch at Startup" writes the XDG autostart entry
// (starting the program hidden with "--silent") and removes it again. Screenshots of every tab in
// both themes are kept as test artefacts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lib/run.hpp"
#include "shell_harness.hpp"

using nlohmann::json;
using testing_support::ShellHarness;
namespace fs = std::filesystem;

namespace {

// What the drivers below share: every step waits on what the page or the file system shows,
// never on a fixed time.
const std::string kHelpers = R"JS(  const q = (s) => document.querySelector(s);
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  const until = async (what, ok, ms = 15000) => {
    const start = Date.now();
    for (;;) {
      const v = await ok();
      if (v) return v;
      if (Date.now() - start > ms) throw new Error("waited for " + what);
      await new Promise((r) => setTimeout(r, 40));
    }
  };
  const shown = (s) => until(s, () => q(s));
  // The entrance fade of the view is over, the tab underline sits under the chosen tab and no
  // colour transition (of a theme switch) is under way.
  const settled = async (id) => {
    await until("the " + id + " tab at rest", () => {
      if (document.getAnimations().some((a) => a instanceof CSSTransition)) return false;
      const tab = q("[data-testid=settings-tab-" + id + "]");
      const line = tab && tab.lastElementChild;
      const view = q("[data-testid=view-settings]");
      if (!tab || !line || line.tagName !== "SPAN" || !view) return false;
      const a = tab.getBoundingClientRect(), b = line.getBoundingClientRect();
      const centred = Math.abs(a.left + a.width / 2 - (b.left + b.width / 2)) < 1;
      return centred && getComputedStyle(view.parentElement).opacity === "1";
    });
    await frame();
    await frame();
  };
  const toLight = async () => {
    q("[data-testid=settings-tab-general]").click();
    await settled("general");
    q("[data-testid=row-theme]").click();
    await until("the light theme", () => document.documentElement.classList.contains("light"));
  };
)JS";

// Drives the settings view as a person does.
const std::string kDriver = kHelpers + R"JS(
  const entry = () => S.invoke("test_autostart_entry", {});
  const row = () => q("[data-testid=row-autostart]").textContent;
  try {
    (await shown("[data-testid=sidebar-settings]")).click();
    await shown("[data-testid=view-settings]");
    await until("the launch-at-login state", () => row().startsWith("Disabled"));
    q("[data-testid=row-autostart]").click();
    const written = await until("the autostart entry", async () => {
      const e = await entry();
      return e.exists ? e : null;
    });
    await until("the row on", () => row().startsWith("Enabled"));
    const shots = [];
    for (const theme of ["dark", "light"]) {
      for (const id of ["general", "dictation", "speech", "ai", "pill", "about"]) {
        q("[data-testid=settings-tab-" + id + "]").click();
        await shown("[data-testid=settings-panel-" + id + "]");
        if (id === "about") await until("the version", () => !q("[data-testid=about-version]").textContent.endsWith("…"));
        await settled(id);
        const name = "settings-" + id + "-shell-" + theme;
        await S.invoke("test_shot", { name });
        shots.push(name);
      }
      if (theme === "dark") await toLight();
    }
    q("[data-testid=settings-tab-general]").click();
    await settled("general");
    q("[data-testid=row-autostart]").click();
    await until("the entry removed", async () => !(await entry()).exists);
    await until("the row off", () => row().startsWith("Disabled"));
    await S.invoke("test_report", { written: written.text, shots, refusals: document.querySelectorAll("[role=alert]").length });
  } catch (e) {
    await S.invoke("test_report", { error: String(e) });
  }
)JS";

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A linked installation whose hotkey registered: the settings view opens without the picker.
bool answer_linked_installation(shell::CommandCall& call) {
  if (call.name == "get_user_token_status") {
    call.reply(json("test-account-token"));
    return true;
  }
  if (call.name == "get_hotkey_failure") {
    call.reply(json(nullptr));
    return true;
  }
  return false;
}

std::string exec_line(const std::string& entry) {
  std::istringstream lines(entry);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Exec=", 0) == 0) return line;
  return "";
}

}  // namespace

TEST(ShellSettingsView, LaunchAtStartupWritesAndRemovesTheAutostartEntry) {
  SAYLOOM_REQUIRE_DISPLAY();
  ShellHarness h;
  // The test application's configuration folder is a temporary one.
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  ASSERT_NE(config_home, nullptr);
  ASSERT_EQ(fs::path(config_home).string().rfind(h.app.root().string(), 0), 0u) << config_home;
  const fs::path entry = fs::path(config_home) / "autostart" / "sayloom.desktop";
  ASSERT_FALSE(fs::exists(entry));
  // Launch at login as the run routine registers it.
  h.autostart_args = lib::make_builder(h.app.handle().state_ptr).autostart_args;

  std::vector<std::string> shots;
  h.extra = [&](shell::CommandCall& call) {
    if (answer_linked_installation(call)) return true;
    if (call.name == "test_autostart_entry") {
      const bool exists = fs::exists(entry);
      call.reply(json{{"exists", exists}, {"text", exists ? read_text(entry) : ""}});
      return true;
    }
    if (call.name == "test_shot") {
      const std::string name = call.args.value("name", "");
      ShellHarness::save_window_shot(h.shell().window("main"), name);
      shots.push_back(name);
      call.reply(json(nullptr));
      return true;
    }
    return false;
  };
  auto ctx = config::generate_context();
  h.run_on_main_page(ShellHarness::past_onboarding(kDriver));
  h.run(ctx, std::chrono::seconds(90));
  ASSERT_FALSE(h.timed_out) << "shots: " << json(shots).dump();
  ASSERT_EQ(h.reports.size(), 1u);
  const json& r = h.reports[0].body;
  ASSERT_FALSE(r.contains("error")) << r.dump();

  const std::string written = r["written"];
  EXPECT_NE(written.find("[Desktop Entry]"), std::string::npos) << written;
  const std::string exec = exec_line(written);
  const std::string silent = "\"--silent\"";
  ASSERT_GE(exec.size(), silent.size()) << written;
  EXPECT_EQ(exec.substr(exec.size() - silent.size()), silent) << exec;
  // It starts this very program.
  std::error_code ec;
  EXPECT_NE(exec.find(fs::read_symlink("/proc/self/exe", ec).string()), std::string::npos) << exec;
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ(r["refusals"], 0) << r.dump();
  EXPECT_EQ(shots.size(), 12u);
}

namespace {

// Each drop-down of the settings with what it shows: a band through the middle of its text, left
// of the chevron and clear of the rounded corners (where the page around the box shows).
const std::string kDropDowns = kHelpers + R"JS(
  const boxes = [["dictation", "microphone-select"], ["speech", "engine-select"], ["ai", "provider-select"]];
  try {
    (await shown("[data-testid=sidebar-settings]")).click();
    await shown("[data-testid=view-settings]");
    const seen = {};
    for (const theme of ["dark", "light"]) {
      for (const [id, select] of boxes) {
        q("[data-testid=settings-tab-" + id + "]").click();
        const el = await shown("[data-testid=" + select + "]");
        if (id === "dictation") await until("the microphones", () => el.options.length > 1);
        await settled(id);
        const r = el.getBoundingClientRect();
        seen[select + "-" + theme] = el.options[el.selectedIndex].textContent;
        await S.invoke("test_contrast", { name: select + "-" + theme, x: r.left + 8, y: r.top + r.height / 4, w: r.width - 56, h: r.height / 2 });
      }
      if (theme === "dark") await toLight();
    }
    await S.invoke("test_report", { seen });
  } catch (e) {
    await S.invoke("test_report", { error: String(e) });
  }
)JS";

}  // namespace

// The webview draws native form controls in the desktop's theme; the page's drop-downs must be
// readable in its own two themes all the same, as the window's pixels show.
TEST(ShellSettingsView, DropDownTextContrastsWithItsBoxInBothThemes) {
  SAYLOOM_REQUIRE_DISPLAY();
  ShellHarness h;
  json contrast = json::object();
  h.extra = [&](shell::CommandCall& call) { return answer_linked_installation(call) || h.answer_contrast(call, contrast); };
  auto ctx = config::generate_context();
  h.run_on_main_page(ShellHarness::past_onboarding(kDropDowns));
  h.run(ctx, std::chrono::seconds(90));
  ASSERT_FALSE(h.timed_out) << contrast.dump();
  ASSERT_EQ(h.reports.size(), 1u);
  const json& r = h.reports[0].body;
  ASSERT_FALSE(r.contains("error")) << r.dump();
  // The microphone row shows the system default of the test's sound server.
  EXPECT_EQ(r["seen"]["microphone-select-dark"], "(System default)") << r.dump();
  ASSERT_EQ(contrast.size(), 6u) << contrast.dump();
  for (const auto& [name, c] : contrast.items())
    EXPECT_GE(c["ratio"].get<double>(), 4.5) << name << ": " << c.dump();
}
