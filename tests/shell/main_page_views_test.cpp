#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "shell_harness.hpp"

using nlohmann::json;
using testing_support::ShellHarness;
namespace fs = std::filesystem;

namespace {

// Walks the built main page in the real shell: skips the shortcut picker, opens each view in
// both themes (each asking the real backend for what it shows), reopens the picker from the
// banner and chooses "Quit Sayloom". Every step waits on the page's own elements.
const char* const kDriver = R"JS(  const violations = [];
  document.addEventListener("securitypolicyviolation", (e) => violations.push(e.violatedDirective + " " + e.blockedURI));
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const until = async (selector) => {
    for (let i = 0; i < 400; i++) {
      const el = document.querySelector(selector);
      if (el) return el;
      await sleep(50);
    }
    throw new Error("never shown: " + selector);
  };
  // The element and everything around it have finished their entrance (faded in, slid into place),
  // no colour transition of a theme switch is under way, and two frames have been drawn since.
  const atRest = (el) => {
    if (document.getAnimations().some((a) => a instanceof CSSTransition)) return false;
    for (let e = el; e; e = e.parentElement) {
      const s = getComputedStyle(e);
      if (s.opacity !== "1" || !["none", "matrix(1, 0, 0, 1, 0, 0)"].includes(s.transform)) return false;
    }
    return true;
  };
  const settled = async (selector) => {
    for (let i = 0; i < 400; i++) {
      if (atRest(document.querySelector(selector))) {
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        return;
      }
      await sleep(50);
    }
    throw new Error("never at rest: " + selector);
  };
  const button = (root, text) => [...root.querySelectorAll("button")].find((b) => b.textContent.trim() === text);
  try {
    const picker = await until("[data-testid=shortcut-picker]");
    button(picker, "Skip for now").click();
    await until("[data-testid=no-shortcut-banner]");
    const shown = [];
    for (const theme of ["dark", "light"]) {
      document.documentElement.classList.toggle("light", theme === "light");
      for (const [id, name] of [["modes", "modes"], ["dictionary", "dictionary"], ["history", "history"],
                                ["stats", "statistics"], ["whats-new", "whats-new"], ["feedback", "feedback"]]) {
        document.querySelector("[data-testid=sidebar-" + id + "]").click();
        await until("[data-testid=view-" + id + "]");
        await settled("[data-testid=view-" + id + "]");
        shown.push(id);
        await S.invoke("test_shot", { name: name + "-shell-" + theme });
      }
    }
    document.documentElement.classList.remove("light");
    button(document.querySelector("[data-testid=no-shortcut-banner]"), "Choose shortcut").click();
    await until("[data-testid=shortcut-picker]");
    await settled("[data-testid=shortcut-picker]");
    await S.invoke("test_shot", { name: "shortcut-picker-shell-dark" });
    await S.invoke("test_report", { shown, violations });
    document.querySelector("[data-testid=picker-quit]").click();
  } catch (e) {
    await S.invoke("test_report", { error: String(e) });
  }
)JS";

}  // namespace

// The application's own pages and configuration with the real command table; only the account
// token and the failed hotkey are the test's, so the picker opens on a linked installation.
TEST(ShellMainPageViews, EveryViewOpensAndQuitFromThePickerEndsTheProcess) {
  SAYLOOM_REQUIRE_DISPLAY();
  ShellHarness h;
  std::vector<std::string> shots;
  h.extra = [&](shell::CommandCall& call) {
    if (call.name == "get_user_token_status") {
      call.reply(json("test-account-token"));
      return true;
    }
    if (call.name == "get_hotkey_failure") {
      call.reply(json("Ctrl+Shift+Space"));
      return true;
    }
    return h.answer_shot(call, shots);
  };
  // The report comes before the quit; the process must end through the page, not the report.
  h.expected_reports = 2;
  h.on_report = [&](const testing_support::Report& r) {
    if (r.body.contains("error")) h.shell().exit(2);
  };
  auto ctx = config::generate_context();
  ASSERT_EQ(ctx->windows.size(), 1u);
  h.run_on_main_page(ShellHarness::past_onboarding(kDriver));
  h.run(ctx, std::chrono::seconds(90));
  ASSERT_FALSE(h.timed_out) << "shots: " << json(shots).dump();
  EXPECT_EQ(h.shell().exit_status(), 0);
  ASSERT_EQ(h.reports.size(), 1u) << "the page ended the process before it reported, or never";
  const json& r = h.reports[0].body;
  ASSERT_FALSE(r.contains("error")) << r.dump();
  EXPECT_EQ(r["shown"].size(), 12u) << r.dump();
  EXPECT_EQ(r["violations"], json::array()) << r.dump();
  EXPECT_EQ(shots.size(), 13u);
}
