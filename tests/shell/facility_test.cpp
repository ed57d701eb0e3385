/*
 * Runs real pages in the GTK shell through the test harness and checks facility calls against the
 * capability. Each call's outcome is compared, in order, to an expected value or error. The main
 * window makes the full list of calls. A second window makes one call that is refused. The pill
 * asks to end the process and is refused. The filesystem is prepared first so that four kinds of
 * path each test the file scope: a path inside the roaming folder, a path that climbs out of it
 * with "..", a sibling folder whose name begins with the scope's, and a symlink that leads out of
 * it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shell_harness.hpp"

using nlohmann::json;
using testing_support::ShellHarness;
namespace fs = std::filesystem;

// Facility calls from real pages go through the capability: granted ones run, others are refused
// by name, file paths outside the roaming application folder are refused, and a window that is
// not in the capability gets nothing.
TEST(ShellFacilities, CapabilityAndFileScopeHoldForRealPages) {
  SAYLOOM_REQUIRE_DISPLAY();
  ShellHarness h;
  const fs::path scope = h.app.roaming_dir();
  fs::create_directories(scope);
  fs::create_directories(h.app.data_dir());
  // A sibling whose path begins with the scope's string. The refusal expected below comes only
  // from a check on whole path components, not from a check on a text prefix.
  fs::create_directories(scope.string() + "-evil");
  std::ofstream(scope / "notes.txt") << "hello";
  std::ofstream(scope.string() + "-evil/secret.txt") << "secret";
  std::ofstream(h.app.data_dir() / "settings.json") << "{}";
  // A link inside the scope that points at the data folder. Reading through it is expected to be
  // refused, so the check has to look at where the link really leads.
  fs::create_symlink(h.app.data_dir(), scope / "link-out");
  const std::string s = scope.string();

  const json cases = json::array({
      {json::array({"app", "version", json::object()}), {{"value", "0.6.9"}}},
      {json::array({"window", "maximize", json::object()}), {{"error", "window.maximize not allowed"}}},
      {json::array({"opener", "execute", json::object()}), {{"error", "opener.execute not allowed"}}},
      {json::array({"os", "hostname", json::object()}), {{"error", "os.hostname not allowed"}}},
      {json::array({"os", "platform", json::object()}), {{"value", "linux"}}},
      {json::array({"window", "fly", json::object()}), {{"error", "facility operation window.fly not found"}}},
      {json::array({"resources", "close", json::object()}), {{"error", "resources.close is not supported on this platform"}}},
      {json::array({"fs", "read_text_file", {{"path", s + "/notes.txt"}}}), {{"value", "hello"}}},
      {json::array({"fs", "read_text_file", {{"path", s + "/../com.sayloom.app-evil/secret.txt"}}}),
       {{"error", "forbidden path: " + s + "/../com.sayloom.app-evil/secret.txt"}}},
      {json::array({"fs", "read_text_file", {{"path", s + "-evil/secret.txt"}}}),
       {{"error", "forbidden path: " + s + "-evil/secret.txt"}}},
      {json::array({"fs", "read_text_file", {{"path", s + "/link-out/settings.json"}}}),
       {{"error", "forbidden path: " + s + "/link-out/settings.json"}}},
      {json::array({"fs", "write_text_file", {{"path", s + "/written.txt"}, {"data", "x"}}}), {{"value", nullptr}}},
      {json::array({"fs", "remove", {{"path", s + "/notes.txt"}}}), {{"error", "fs.remove not allowed"}}},
  });
  json calls = json::array();
  // Each case holds a [facility, operation, args] triple and its expected outcome. Only the
  // triples go to the page, and the outcomes are matched back to them by index.
  for (const auto& c : cases) calls.push_back(c[0]);
  h.params["main"] = {{"calls", calls}};
  h.params["other"] = {{"calls", json::array({json::array({"app", "version", json::object()})})}};
  // Only the main page may end the process.
  h.params["pill"] = {{"calls", json::array({json::array({"process", "exit", json::object()})})}};
  // One report is awaited from each of the three windows: main, other and pill.
  h.expected_reports = 3;
  h.run(h.test_context({{"main", "facility.html"}, {"other", "facility.html"}, {"pill", "facility.html"}}));
  ASSERT_FALSE(h.timed_out);
  for (const auto& r : h.reports) {
    if (r.window == "other") {
      EXPECT_EQ(r.body["outcomes"], json::array({{{"error", "app.version not allowed"}}}));
      continue;
    }
    if (r.window == "pill") {
      EXPECT_EQ(r.body["outcomes"], json::array({{{"error", "process.exit not allowed"}}}));
      continue;
    }
    // The size is checked first so that the indexed comparisons below cannot run past the page's
    // list of outcomes.
    ASSERT_EQ(r.body["outcomes"].size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
      EXPECT_EQ(r.body["outcomes"][i], cases[i][1]) << cases[i][0].dump();
  }
  // The granted write left its file, and the refused remove left notes.txt in place.
  EXPECT_TRUE(fs::exists(scope / "written.txt"));
  EXPECT_TRUE(fs::exists(scope / "notes.txt"));
}
