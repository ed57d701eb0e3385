/*
 * Runs real pages in the shell harness and compares each page's report with expected JSON. The
 * first test binds stub bodies into test_rows through shell::bind_body and answers emit_test_event
 * itself through h.extra; the second serves a model from a local hub and reads real commands'
 * records. The harness stops once expected_reports reports have arrived or it times out.
 */
#include <gtest/gtest.h>

#include <thread>

#include "shell_harness.hpp"
#include "support/local_hub.hpp"
#include "whisper/models_download.hpp"

using nlohmann::json;
using testing_support::ShellHarness;

namespace {
// Set by the test before the pages run; get_modes_body compares against it to show which thread
// ran the body.
std::thread::id g_main_thread;

Result<void> set_auto_paste_body(const shell::AppHandle&, bool) { return {}; }
void set_asr_engine_body(const shell::AppHandle&, AsrEngineKind) {}
Result<void> set_whisper_model_body(const shell::AppHandle&, WhisperModelType) {
  // Always fails, so a page's call shows how an application error reaches it.
  return fail(AppError::model_not_loaded());
}
nlohmann::ordered_json get_modes_body(const shell::AppHandle&) {
  // The expected answer has ran_on_main_thread false, so this body runs off the main thread.
  return {{"id", "m1"}, {"ran_on_main_thread", std::this_thread::get_id() == g_main_thread}};
}
}  // namespace

// Two pages call commands of every kind; each answer and each rejection reaches the page intact,
// and an event emitted once reaches both pages.
TEST(ShellBridge, PagesCallCommandsAndHearEvents) {
  SAYLOOM_REQUIRE_DISPLAY();
  ShellHarness h;
  g_main_thread = std::this_thread::get_id();
  // The name lists give the argument keys: leaving out "enabled" gives the missing-argument error,
  // and a string "yes" gives the invalid-type error.
  h.test_rows.add("set_auto_paste", shell::bind_body(&set_auto_paste_body, {"enabled"}));
  h.test_rows.add("set_asr_engine", shell::bind_body(&set_asr_engine_body, {"kind"}));
  h.test_rows.add("set_whisper_model", shell::bind_body(&set_whisper_model_body, {"modelType"}));
  h.test_rows.add("get_modes", shell::bind_body(&get_modes_body, {}));
  // The event goes out once both pages listen; then both calls are answered.
  std::vector<std::function<void(shell::Answer)>> waiting;
  // Returning true takes the call over; replies are held until both pages have asked, so the event
  // goes out only once both listen, and then each gets null.
  h.extra = [&](shell::CommandCall& call) {
    if (call.name != "emit_test_event") return false;
    waiting.push_back(std::move(call.reply));
    if (waiting.size() == 2) {
      h.shell().handle().emit("test-event", json{{"n", 1}});
      for (auto& r : waiting) r(json(nullptr));
    }
    return true;
  };
  h.expected_reports = 2;
  // Both windows load the same page, so both must produce identical reports.
  h.run(h.test_context({{"main", "bridge.html"}, {"pill", "bridge.html"}}));
  ASSERT_FALSE(h.timed_out);
  ASSERT_EQ(h.reports.size(), 2u);
  const json expected = {
      {"sync", {{"value", true}}},
      {"async", {{"value", {{"id", "m1"}, {"ran_on_main_thread", false}}}}},
      {"unknown", {{"error", "Command get_Hotkey not found"}}},
      {"missing_key", {{"error", "missing argument \"enabled\" of command set_auto_paste"}}},
      {"wrong_type",
       {{"error", "invalid argument \"enabled\" of command set_auto_paste: invalid type: string \"yes\", expected a "
                  "boolean"}}},
      {"bad_enum",
       {{"error", "invalid argument \"kind\" of command set_asr_engine: unknown variant `whisper`, expected "
                  "`Whisper` or `Parakeet`"}}},
      {"app_error", {{"error", "Model not loaded"}}},
      {"heard", json::array({{{"event", "test-event"}, {"payload", {{"n", 1}}}}})},
  };
  // Each report carries its window, and the set proves both windows reported.
  std::set<std::string> windows;
  for (const auto& r : h.reports) {
    windows.insert(r.window);
    EXPECT_EQ(r.body, expected) << r.window;
  }
  EXPECT_EQ(windows, (std::set<std::string>{"main", "pill"}));
}

// A record reaches the page with its keys in the order of its fields, both as an event payload
// (the download's progress) and as a command's answer (the model list), through the real commands.
TEST(ShellBridge, RecordsReachThePageInFieldOrder) {
  SAYLOOM_REQUIRE_DISPLAY();
  // The hub serves 4096 random bytes under the Whisper repository with the tiny English file name.
  testing_support::LocalHub hub;
  const std::string content = testing_support::LocalHub::random_bytes(4096, 11);
  hub.put(whisper::models::kWhisperRepo, "ggml-tiny.en.bin", content);
  ShellHarness h;
  // Selecting TinyEn is why the listed record has active true.
  h.app.state().settings.with([](settings::AppSettings& s) { s.selected_model = WhisperModelType::TinyEn; });
  h.run(h.test_context({{"main", "records.html"}}));
  ASSERT_FALSE(h.timed_out);
  ASSERT_EQ(h.reports.size(), 1u);
  const json& got = h.reports[0].body;
  // The values are compared as strings, so key order is checked as well as content; 4096 of 4096
  // bytes gives percentage 100.
  EXPECT_EQ(got.value("progress", ""),
            R"({"model":"Tiny English","downloaded_bytes":4096,"total_bytes":4096,"percentage":100})");
  // file_size is the 4096 bytes actually served, not the size label.
  EXPECT_EQ(got.value("model", ""),
            R"({"model_type":"TinyEn","display_name":"Tiny English","file_name":"ggml-tiny.en.bin",)"
            R"("size_label":"75 MB","speed_rating":5,"accuracy_rating":2,"english_only":true,"downloaded":true,)"
            R"("active":true,"file_size":4096})");
}
