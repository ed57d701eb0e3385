/*
 * Tests shell::dispatch and CommandTable: how bodies bound with named keys read their arguments
 * from a JSON object, the error texts that come back, and that unknown names are left for the
 * shell's own handler. It also checks that async rows run away from the main thread yet answer on
 * it, and that the real table's kinds, token commands and flags agree with the state. Answers are
 * delivered only when the main-thread queue is drained, so Caller pairs each dispatch with a
 * promise and drains until it is fulfilled. Test bodies record into two globals that each case
 * resets before calling.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <spdlog/sinks/ostream_sink.h>

#include "hotkeys/pipeline_guard.hpp"
#include "keyring/keyring.hpp"
#include "logging/logger.hpp"
#include "platform/credential_store.hpp"
#include "shell/app_callbacks.hpp"
#include "shell/command_table.hpp"
#include "support/test_app.hpp"

using nlohmann::json;
using shell::AppHandle;
using shell::Answer;

namespace {

// Calls a command and waits for its one answer, draining the main-thread queue meanwhile.
struct Caller {
  testing_support::TestApp& app;
  const shell::CommandTable& table;
  // Counts reply callbacks over all calls; the first test compares it with the number of cases to
  // show each call answered exactly once.
  int replies = 0;

  // Returns nullopt only when dispatch declines the name. Otherwise it drains for up to 500 rounds
  // of 2 ms, about one second, and then calls get, which blocks if the answer has still not come.
  std::optional<Answer> call(const std::string& name, json args) {
    std::promise<Answer> p;
    auto f = p.get_future();
    // The reply captures p and replies by reference; call waits for the future before returning so
    // both outlive the callback.
    shell::CommandCall c{"main", name, std::move(args), [&](Answer a) {
                           ++replies;
                           p.set_value(std::move(a));
                         }};
    if (!shell::dispatch(table, app.handle(), c)) return std::nullopt;
    // wait_for with zero only peeks; draining the main queue is what lets an answer reach the
    // promise.
    for (int i = 0; i < 500 && f.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready; ++i) {
      app.shell().drain_main();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return f.get();
  }
};

// Test bodies under real command names, one per argument kind the rows use.
std::atomic<int> g_body_runs{0};
// Holds what the last body received, in a text form each body chooses, so a case can compare it as
// a string.
std::string g_seen;

// The bodies cover bool, double, optional string, enum, vector-of-struct and vector-of-string
// parameters, Result and expected returns, a slow body and a throwing body.
Result<void> set_auto_paste_body(const AppHandle&, bool enabled) {
  ++g_body_runs;
  g_seen = enabled ? "true" : "false";
  return {};
}
bool get_auto_paste_body(const AppHandle&) { return true; }
// Takes no AppHandle; binding also accepts bodies that read only named arguments.
void set_pill_hit_rect_body(double x, double y, double w, double h) {
  ++g_body_runs;
  // dump prints the doubles with a fractional part, so the integer inputs 1, 10 and 4 come back as
  // 1.0, 10.0 and 4.0.
  g_seen = json::array({x, y, w, h}).dump();
}
void log_step_body(const AppHandle&, std::string step, std::optional<std::string> details) {
  ++g_body_runs;
  g_seen = step + "|" + details.value_or("<none>");
}
void set_asr_engine_body(const AppHandle&, AsrEngineKind k) {
  ++g_body_runs;
  g_seen = std::string(name_of(k));
}
Result<void> set_whisper_model_body(const AppHandle&, WhisperModelType m) {
  ++g_body_runs;
  // The body runs and then fails, so its case expects one run and the error text of
  // model_not_loaded, "Model not loaded".
  return fail(AppError::model_not_loaded());
}
void set_replacements_body(const AppHandle&, std::vector<settings::DictionaryReplacement> r) {
  ++g_body_runs;
  g_seen = r.empty() ? "" : r[0].from + ">" + r[0].to;
}
void set_key_body(const AppHandle&, std::string provider, std::string key) { ++g_body_runs; }
// The body's error string becomes the answer's error text unchanged.
std::expected<bool, std::string> probe_body(const AppHandle&, std::string hotkey) {
  return std::unexpected("cannot parse " + hotkey);
}
// Does not count runs; its only case fails while reading arguments, before the body would run.
void set_vocabulary_body(const AppHandle&, std::vector<std::string> v) { g_seen = std::to_string(v.size()); }
// The sleep lets two calls overlap. A running thread's id never equals a default-constructed id,
// so the answer is always "modes on worker".
std::string get_modes_body(const AppHandle&) {
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return "modes on " + std::string(std::this_thread::get_id() == std::thread::id() ? "?" : "worker");
}
// The dispatcher turns the escaped exception into the fixed text "Command get_hotkey failed
// unexpectedly".
int throwing_body(const AppHandle&) { throw std::runtime_error("boom"); }

// Every name must be a real command, since add throws for unknown names. get_modes must be
// dispatched as a task for the async test, and get_hotkey holds the throwing body.
shell::CommandTable test_table() {
  shell::CommandTable t;
  // Each key list names the JSON fields in the order of the body's parameters after the AppHandle.
  t.add("set_auto_paste", shell::bind_body(&set_auto_paste_body, {"enabled"}));
  t.add("get_auto_paste", shell::bind_body(&get_auto_paste_body, {}));
  t.add("set_pill_hit_rect", shell::bind_body(&set_pill_hit_rect_body, {"x", "y", "w", "h"}));
  t.add("log_onboarding_step", shell::bind_body(&log_step_body, {"step", "details"}));
  t.add("set_asr_engine", shell::bind_body(&set_asr_engine_body, {"kind"}));
  t.add("set_whisper_model", shell::bind_body(&set_whisper_model_body, {"modelType"}));
  t.add("set_dictionary_replacements", shell::bind_body(&set_replacements_body, {"replacements"}));
  t.add("set_provider_api_key", shell::bind_body(&set_key_body, {"provider", "apiKey"}));
  t.add("probe_hotkey", shell::bind_body(&probe_body, {"hotkey"}));
  t.add("set_dictionary_vocabulary", shell::bind_body(&set_vocabulary_body, {"vocabulary"}));
  t.add("get_modes", shell::bind_body(&get_modes_body, {}));
  t.add("get_hotkey", shell::bind_body(&throwing_body, {}));
  return t;
}

}  // namespace

TEST(CommandDispatcher, ArgumentReadingAndAnswers) {
  testing_support::TestApp app;
  auto table = test_table();
  Caller caller{app, table};
  // The rows show: a missing or wrongly typed argument stops the call before the body runs; a
  // binary payload is refused as not an object; a body without parameters ignores extra fields; an
  // optional parameter accepts absence or null; enum names match case-sensitively; an error from
  // the body comes back unchanged.
  struct Case {
    const char* name;
    json args;
    Answer answer;
    int body_runs;    // how often the body ran
    const char* seen;  // what the body received, when it ran
  } cases[] = {
      {"set_auto_paste", {{"enabled", false}}, json(nullptr), 1, "false"},
      {"set_auto_paste", json::object(), std::unexpected("missing argument \"enabled\" of command set_auto_paste"), 0, ""},
      {"set_auto_paste", {{"enabled", "yes"}},
       std::unexpected("invalid argument \"enabled\" of command set_auto_paste: invalid type: string \"yes\", "
                       "expected a boolean"),
       0, ""},
      {"set_auto_paste", json::binary({1, 2}),
       std::unexpected("command set_auto_paste expected a JSON object holding \"enabled\", not a raw payload"), 0, ""},
      {"get_auto_paste", {{"unrelated", 1}, {"enabled", "x"}}, json(true), 0, ""},
      {"set_pill_hit_rect", {{"x", 1}, {"y", 2.5}, {"w", 10}, {"h", 4}}, json(nullptr), 1, "[1.0,2.5,10.0,4.0]"},
      {"set_pill_hit_rect", {{"x", 0}, {"y", 0}, {"w", 10}}, std::unexpected("missing argument \"h\" of command set_pill_hit_rect"), 0, ""},
      {"log_onboarding_step", {{"step", "onboarding_mic"}}, json(nullptr), 1, "onboarding_mic|<none>"},
      {"log_onboarding_step", {{"step", "onboarding_mic"}, {"details", nullptr}}, json(nullptr), 1, "onboarding_mic|<none>"},
      {"log_onboarding_step", {{"step", "s"}, {"details", 3}},
       std::unexpected("invalid argument \"details\" of command log_onboarding_step: invalid type: integer `3`, "
                       "expected a string or null"),
       0, ""},
      {"set_asr_engine", {{"kind", "Parakeet"}}, json(nullptr), 1, "Parakeet"},
      {"set_asr_engine", {{"kind", "whisper"}},
       std::unexpected("invalid argument \"kind\" of command set_asr_engine: unknown variant `whisper`, expected "
                       "`Whisper` or `Parakeet`"),
       0, ""},
      {"set_whisper_model", {{"modelType", "LargeV3"}}, std::unexpected("Model not loaded"), 1, ""},
      {"set_whisper_model", {{"modelType", "Huge"}},
       std::unexpected("invalid argument \"modelType\" of command set_whisper_model: unknown variant `Huge`, expected "
                       "one of `Tiny`, `TinyEn`, `Base`, `BaseEn`, `Small`, `SmallEn`, `Medium`, `MediumEn`, "
                       "`LargeV2`, `LargeV3`, `LargeV3Turbo`"),
       0, ""},
      {"set_dictionary_replacements", {{"replacements", json::array({{{"from", "teh"}, {"to", "the"}}})}},
       json(nullptr), 1, "teh>the"},
      {"set_dictionary_replacements", {{"replacements", json::array({{{"from", "teh"}}})}},
       std::unexpected("invalid argument \"replacements\" of command set_dictionary_replacements: missing field `to`"),
       0, ""},
      {"set_dictionary_vocabulary", {{"vocabulary", json::array({"a", 1})}},
       std::unexpected("invalid argument \"vocabulary\" of command set_dictionary_vocabulary: invalid type: integer "
                       "`1`, expected a string"),
       0, ""},
      // The first failing argument ends the call: "provider" is read before "apiKey".
      {"set_provider_api_key", {{"apiKey", 5}}, std::unexpected("missing argument \"provider\" of command set_provider_api_key"), 0, ""},
      {"probe_hotkey", {{"hotkey", "Ctrl+?"}}, std::unexpected("cannot parse Ctrl+?"), 0, ""},
      {"get_hotkey", json::object(), std::unexpected("Command get_hotkey failed unexpectedly"), 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args.dump());
    g_body_runs = 0;
    g_seen.clear();
    auto got = caller.call(c.name, c.args);
    // nullopt would mean dispatch declined a name the table holds.
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.answer);
    EXPECT_EQ(g_body_runs.load(), c.body_runs);
    if (c.body_runs) {
      EXPECT_EQ(g_seen, c.seen);
    }
  }
  // One reply per case, no more and no fewer.
  EXPECT_EQ(caller.replies, static_cast<int>(std::size(cases)));
}

TEST(CommandDispatcher, UnknownNamesAreLeftToTheShell) {
  testing_support::TestApp app;
  auto table = test_table();
  // Names match exactly: a change of case, a trailing space or an empty name is not found.
  for (const char* name : {"get_Hotkey", "no_such_command", "", "get_hotkey "}) {
    bool replied = false;
    shell::CommandCall c{"main", name, json::object(), [&](Answer) { replied = true; }};
    // dispatch returns false without replying and without consuming the reply, so the shell's own
    // handler can still answer the call.
    EXPECT_FALSE(shell::dispatch(table, app.handle(), c)) << name;
    EXPECT_FALSE(replied);
    EXPECT_TRUE(c.reply) << "the call stays with the shell";
  }
  // The registered handler answers them with the not-found text.
  std::optional<Answer> answer;
  // invoke_handler answers a name absent from the table with "Command <name> not found".
  shell::invoke_handler(app.handle(), {"main", "get_Hotkey", json::object(), [&](Answer a) { answer = a; }});
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, Answer(std::unexpected("Command get_Hotkey not found")));
}

TEST(CommandDispatcher, AsyncCommandsRunAsTasksAndAnswerOnTheMainThread) {
  testing_support::TestApp app;
  auto table = test_table();
  const auto main_id = std::this_thread::get_id();
  std::mutex m;
  std::vector<std::thread::id> answered_on;
  std::vector<Answer> answers;
  // Both calls are dispatched before any draining, so their bodies can run at the same time.
  for (int i = 0; i < 2; ++i) {
    shell::CommandCall c{"main", "get_modes", json::object(), [&](Answer a) {
                           std::lock_guard lock(m);
                           answered_on.push_back(std::this_thread::get_id());
                           answers.push_back(std::move(a));
                         }};
    ASSERT_TRUE(shell::dispatch(table, app.handle(), c));
  }
  // Both are dispatched at once; nothing answers before the main loop runs.
  {
    std::lock_guard lock(m);
    EXPECT_TRUE(answers.empty());
  }
  // Answers arrive only inside drain_main; the loop stops once both are in or after 500 rounds.
  for (int i = 0; i < 500; ++i) {
    app.shell().drain_main();
    std::lock_guard lock(m);
    if (answers.size() == 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(answers.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(answers[i], Answer(json("modes on worker")));
    // The body ran on a worker, but the reply ran on this thread, the one that calls drain_main.
    EXPECT_EQ(answered_on[i], main_id);
  }
}

TEST(CommandDispatcher, TableHoldsOnlyKnownNamesOnceWithTheirKind) {
  shell::CommandTable t;
  // add throws logic_error for a name the shell does not know, where letter case matters, and for
  // a name already in the table.
  EXPECT_THROW(t.add("get_Hotkey", shell::bind_body(&get_auto_paste_body, {})), std::logic_error);
  t.add("get_auto_paste", shell::bind_body(&get_auto_paste_body, {}));
  EXPECT_THROW(t.add("get_auto_paste", shell::bind_body(&get_auto_paste_body, {})), std::logic_error);
  // Keys that do not match the body's parameters are a wiring fault found when the table is built.
  EXPECT_THROW(shell::bind_body(&set_key_body, {"provider"}), std::logic_error);

  const auto& real = shell::command_table();
  for (const auto& name : real.names()) {
    const auto* row = real.find(name);
    // Each row of the real table must have the kind that is_async_command reports for its name,
    // and every name in kAsyncCommands must be known.
    EXPECT_EQ(row->kind == shell::CommandKind::Async, shell::is_async_command(name)) << name;
  }
  EXPECT_EQ(real.find("run_pipeline")->kind, shell::CommandKind::Async);
  EXPECT_EQ(real.find("get_user_token_status")->kind, shell::CommandKind::Sync);
  for (auto name : shell::kAsyncCommands) EXPECT_TRUE(shell::is_known_command(name)) << name;
}

TEST(CommandDispatcher, TokenCommandsAndFlagsThroughTheRealTable) {
  testing_support::TestApp app;
  // The in-memory store replaces the process-wide keyring store and is reset to null at the end so
  // later tests start without it.
  auto store = std::make_shared<platform::MemoryCredentialStore>();
  keyring::set_store(store);
  Caller caller{app, shell::command_table()};

  // Nothing stored: null, and a token already in memory stays.
  app.state().user_token.set("in-memory");
  // With nothing stored, restoring answers null and leaves the token already held in state as it
  // was.
  EXPECT_EQ(*caller.call("restore_user_token_from_keyring", json::object()), Answer(json(nullptr)));
  EXPECT_EQ(*caller.call("get_user_token_status", json::object()), Answer(json("in-memory")));

  ASSERT_TRUE(keyring::keyring_set("user_token", "stored-token"));
  // A stored token is both returned and written into state.
  EXPECT_EQ(*caller.call("restore_user_token_from_keyring", json::object()), Answer(json("stored-token")));
  EXPECT_EQ(app.state().user_token.get(), std::optional<std::string>("stored-token"));
  app.state().user_token.set(std::nullopt);
  EXPECT_EQ(*caller.call("get_user_token_status", json::object()), Answer(json(nullptr)));

  EXPECT_EQ(*caller.call("get_voice_enabled", json::object()), Answer(json(true)));
  app.state().voice_enabled = false;
  EXPECT_EQ(*caller.call("get_voice_enabled", json::object()), Answer(json(false)));
  EXPECT_EQ(*caller.call("get_gpu_crash_recovery", json::object()), Answer(json(false)));
  app.state().gpu_auto_disabled = true;
  EXPECT_EQ(*caller.call("get_gpu_crash_recovery", json::object()), Answer(json(true)));

  // Calling twice still answers null both times, and the installing flag stays set.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(*caller.call("begin_update_install", json::object()), Answer(json(nullptr)));
  EXPECT_TRUE(app.state().update_installing.load());
  keyring::set_store(nullptr);
}

TEST(CommandDispatcher, TokensNeverReachTheLog) {
  testing_support::TestApp app;
  std::ostringstream captured;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(captured);
  // Trace level sends every line to the captured stream; init_from_env at the end restores the
  // usual logging for later tests.
  logging::init("trace", sink);
  auto store = std::make_shared<platform::MemoryCredentialStore>();
  keyring::set_store(store);
  ASSERT_TRUE(keyring::keyring_set("user_token", "tok-SECRET-123"));
  Caller caller{app, shell::command_table()};
  EXPECT_EQ(*caller.call("restore_user_token_from_keyring", json::object()), Answer(json("tok-SECRET-123")));
  // The token also travels as an argument here, so neither the argument dump nor the answer may
  // reach the log.
  EXPECT_EQ(*caller.call("get_user_token_status", {{"token", "tok-SECRET-123"}}), Answer(json("tok-SECRET-123")));
  // Both loggers are flushed so everything they wrote is in the captured stream before it is read.
  logging::get("sayloom_lib::shell")->flush();
  logging::get("sayloom_lib::claim")->flush();
  const std::string log = captured.str();
  EXPECT_NE(log.find("Restored user_token"), std::string::npos) << "the capture works";
  EXPECT_NE(log.find("get_user_token_status"), std::string::npos) << "commands are traced by name";
  // The two checks above show the capture holds real lines, so the token's absence here is
  // meaningful.
  EXPECT_EQ(log.find("tok-SECRET-123"), std::string::npos);
  keyring::set_store(nullptr);
  logging::init_from_env();
}
