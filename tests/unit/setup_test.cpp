/*
 * Drives lib::run_setup and lib::recover_gpu through a SetupSteps in which every outside operation
 * is a lambda writing into a Recorder. Recorder fields choose each step's outcome and collect what
 * happened: tray and hotkey results, stored token, fingerprint change, GPU presence, save success
 * and sentinel path. Tests can then check the exact call order, where a failure stops setup, which
 * claim tokens and telemetry go out, and what lands in the shared app state. The GPU tests use a
 * real sentinel file under the test app's root and a table of settings before and after.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include "lib/setup.hpp"
#include "support/test_app.hpp"

namespace {

using testing_support::TestApp;
namespace fs = std::filesystem;

// Every outside operation of the routine, recorded in call order.
struct Recorder {
  // Steps that don't call note never appear here and so are absent from the expected lists:
  // saving, reading arguments, parsing links and starting claims.
  std::vector<std::string> calls;
  std::vector<std::pair<std::string, std::optional<std::string>>> telemetry;
  std::vector<std::string> claims;
  Result<void> tray = {};
  Result<void> hotkeys = {};
  bool fingerprint_changed = true;
  std::vector<std::string> args;
  std::vector<std::string> links;
  // Returned for any keyring entry name; nullopt stands for a missing token.
  std::optional<std::string> stored_token = "tok-1";
  // Counts every save attempt, failed ones included.
  int saves = 0;
  bool save_ok = true;
  bool vulkan = true;
  int probes = 0;
  // Unset by default, so setup tests run with no sentinel path.
  std::optional<fs::path> sentinel;

  // The lambdas reach the Recorder through this, so the Recorder must outlive the returned steps.
  // Outcome fields are read when each step runs, not when steps() is called.
  lib::SetupSteps steps() {
    lib::SetupSteps s;
    auto note = [this](std::string n) { calls.push_back(std::move(n)); };
    s.locate_onnxruntime = [=](auto&) { note("onnxruntime"); };
    s.create_tray = [=, this](auto&) { note("tray"); return tray; };
    s.load_settings = [=](auto&) { note("settings"); };
    s.tray_follow_hotkey = [=](auto&) { note("tray_hotkey"); };
    s.machine_id = [=] { note("machine_id"); return std::string(64, 'a'); };
    s.load_install_id = [=] { note("install_id"); return install_id::InstallId{"iid", true}; };
    s.keyring_get = [=, this](const std::string& e) { note("keyring:" + e); return stored_token; };
    s.launch_links = [=, this](auto&) -> std::expected<std::vector<std::string>, std::string> {
      note("launch_links");
      return links;
    };
    s.parse_claim_token = [](const std::string& link) -> std::optional<std::string> {
      // Keeps the text after the 22-character claim prefix, so a link ending token=abc yields abc
      // and a link without the prefix yields nothing.
      if (link.rfind("sayloom://claim?token=", 0) == 0) return link.substr(22);
      return std::nullopt;
    };
    s.start_cold_start_claim = [=, this](auto&, std::string t) { claims.push_back(t); };
    s.listen_for_links = [=](auto&) { note("listen_links"); };
    s.send_telemetry = [=, this](auto&, auto&, const std::string& step, auto&, const std::optional<std::string>& d) {
      note("telemetry:" + step);
      telemetry.emplace_back(step, d);
    };
    s.collect_caps = [=] { note("collect_caps"); return system_caps::SystemCapabilities{}; };
    s.fingerprint_changed = [=, this](const system_caps::SystemCapabilities& c) {
      // collect_caps returns an empty record. Seeing the settings' recording mode here therefore
      // shows that setup copies it into the capabilities before comparing fingerprints.
      note("fingerprint:" + c.recording_mode.value_or("?"));
      return fingerprint_changed;
    };
    s.gpu_sentinel_path = [=, this] { note("sentinel"); return sentinel; };
    s.save_settings = [this](auto&) -> Result<void> {
      ++saves;
      if (save_ok) return {};
      return fail(AppError::io("disk full"));
    };
    s.detect_vulkan_gpu = [=, this] { note("vulkan"); ++probes; return vulkan; };
    s.prepare_models = [=](auto&) { note("models"); };
    s.setup_global_hotkeys = [=, this](auto&) { note("hotkeys"); return hotkeys; };
    // Always fails, yet the setup tests expect success, so a pill failure does not end setup.
    s.create_pill_window = [=](auto&) -> Result<void> { note("pill"); return fail(AppError::io("no pill")); };
    s.install_main_window_handler = [=](auto&) { note("main_window"); return true; };
    s.hide_main_window = [=](auto&) { note("hide_main"); };
    s.process_args = [this] { return args; };
    return s;
  }
};

TEST(Setup, RunsEveryStepInOrderAndFillsTheIdentifiers) {
  TestApp app;
  Recorder r;
  r.args = {"--silent"};
  r.links = {"sayloom://claim?token=abc", "sayloom://other", "sayloom://claim?token=def"};
  app.state().settings.with([](auto& s) {
    s.recording_mode = "push_to_talk";
    s.gpu_reprobe_v1_done = true;
  });
  ASSERT_TRUE(lib::run_setup(app.handle(), r.steps()).has_value());
  const std::vector<std::string> expected = {
      "onnxruntime", "tray", "settings", "tray_hotkey", "machine_id", "install_id", "keyring:user_token", "launch_links",
      "listen_links", "telemetry:app_launch", "collect_caps", "fingerprint:push_to_talk",
      "telemetry:system_capabilities", "sentinel", "vulkan", "models", "hotkeys", "pill", "main_window",
      "hide_main"};
  EXPECT_EQ(r.calls, expected);
  // Only the two links carrying the prefix produce tokens, in link order.
  EXPECT_EQ(r.claims, (std::vector<std::string>{"abc", "def"}));
  EXPECT_EQ(app.state().machine_id.get(), std::string(64, 'a'));
  EXPECT_EQ(app.state().install_id.get(), "iid");
  EXPECT_TRUE(app.state().install_id_ephemeral.load());
  EXPECT_EQ(app.state().user_token.get(), "tok-1");
  ASSERT_EQ(r.telemetry.size(), 2u);
  EXPECT_FALSE(r.telemetry[0].second.has_value());
  // With empty capabilities every field shows its fallback; recording_mode is the one value taken
  // from settings.
  EXPECT_EQ(r.telemetry[1].second,
            "cpu=unknown (0 cores), ram_mb=0, ram_avail_mb=0, mic_count=0, default_mic=none, "
            "whisper_backend=not_initialised, recording_mode=push_to_talk, gpu_vendor=unknown");
}

TEST(Setup, UnchangedFingerprintSendsNoCapabilityReportAndNoTokenLeavesTokenAbsent) {
  TestApp app;
  Recorder r;
  r.fingerprint_changed = false;
  r.stored_token = std::nullopt;
  ASSERT_TRUE(lib::run_setup(app.handle(), r.steps()).has_value());
  ASSERT_EQ(r.telemetry.size(), 1u);
  EXPECT_EQ(r.telemetry[0].first, "app_launch");
  EXPECT_FALSE(app.state().user_token.get().has_value());
}

TEST(Setup, TrayFailureEndsSetupAtOnce) {
  TestApp app;
  Recorder r;
  r.tray = fail(AppError::io("no tray"));
  auto result = lib::run_setup(app.handle(), r.steps());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), AppError::io("no tray"));
  // Tray creation is the second step. Its error is returned unchanged and nothing after it runs,
  // so machine_id stays unset.
  EXPECT_EQ(r.calls, (std::vector<std::string>{"onnxruntime", "tray"}));
  EXPECT_FALSE(app.state().machine_id.get().has_value());
}

TEST(Setup, HotkeyFacilityFailureEndsSetupBeforeThePill) {
  TestApp app;
  Recorder r;
  r.args = {"--silent"};
  r.hotkeys = fail(AppError::hotkey("cannot open the X display"));
  auto result = lib::run_setup(app.handle(), r.steps());
  ASSERT_FALSE(result.has_value());
  // display() adds the error kind as a prefix, giving the text a caller sees.
  EXPECT_EQ(result.error().display(), "Hotkey error: cannot open the X display");
  EXPECT_EQ(r.calls.back(), "hotkeys");
  for (const char* later : {"pill", "main_window", "hide_main"})
    EXPECT_EQ(std::count(r.calls.begin(), r.calls.end(), later), 0) << later;
}

// --silent must match a whole argument exactly and case-sensitively; repeats still hide the window
// only once.
TEST(Setup, OnlyAnExactSilentArgumentHidesTheMainWindow) {
  const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
      {{"--silent"}, true},
      {{"--foo", "--silent", "--silent"}, true},
      {{"--Silent"}, false},
      {{"--silent=1"}, false},
      {{"silent"}, false},
      {{}, false},
  };
  for (const auto& [args, hides] : cases) {
    TestApp app;
    Recorder r;
    r.args = args;
    ASSERT_TRUE(lib::run_setup(app.handle(), r.steps()).has_value());
    EXPECT_EQ(std::count(r.calls.begin(), r.calls.end(), "hide_main"), hides ? 1 : 0)
        << (args.empty() ? "(none)" : args.front());
  }
}

// One recovery scenario: whether the sentinel file exists, the GPU settings before the run and
// whether a device is found. These are followed by the expected settings, flag, event, save count
// and probe count.
struct GpuCase {
  const char* name;
  bool sentinel;
  bool use_gpu;
  std::uint32_t count;
  bool reprobe_done;
  bool vulkan;
  // expected
  bool use_gpu_after;
  std::uint32_t count_after;
  bool auto_disabled;
  bool reenabled_event;
  int saves;
  int probes;
};

// With the GPU on, a sentinel adds one crash. Reaching 3 turns the GPU off and sets the
// auto-disabled flag without probing, and the count stops at u32 max instead of wrapping. While
// the reprobe is pending, a found device turns the GPU back on, resets the count to 0 and emits
// the event, so the third-crash row saves twice. Every row ends with the reprobe marked done and
// the sentinel deleted.
TEST(SetupGpuRecovery, CrashCountDetectionAndOneTimeReprobe) {
  const std::uint32_t max = std::numeric_limits<std::uint32_t>::max();
  const std::vector<GpuCase> cases = {
      {"no sentinel, gpu on, device", false, true, 0, true, true, true, 0, false, false, 0, 1},
      {"sentinel, first crash", true, true, 0, true, true, true, 1, false, false, 1, 1},
      {"sentinel, third crash disables", true, true, 2, true, true, false, 3, true, false, 1, 0},
      {"sentinel, count saturates", true, true, max, true, true, false, max, true, false, 1, 0},
      {"sentinel, gpu already off", true, false, 1, true, true, false, 1, false, false, 0, 0},
      {"no device switches gpu off", false, true, 0, true, false, false, 0, false, false, 1, 1},
      {"reprobe re-enables", false, false, 2, false, true, true, 0, false, true, 1, 1},
      {"third crash then reprobe re-enables", true, true, 2, false, true, true, 0, true, true, 2, 1},
      {"reprobe without device only marks", false, true, 0, false, false, false, 0, false, false, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestApp app;
    Recorder r;
    r.vulkan = c.vulkan;
    const fs::path sentinel = app.root() / "gpu_inference_active";
    if (c.sentinel) std::ofstream(sentinel) << "1";
    r.sentinel = sentinel;
    app.state().settings.with([&](auto& s) {
      s.use_gpu = c.use_gpu;
      s.gpu_crash_count = c.count;
      s.gpu_reprobe_v1_done = c.reprobe_done;
    });
    lib::recover_gpu(app.handle(), r.steps());
    const auto s = app.state().settings_copy();
    EXPECT_EQ(s.use_gpu, c.use_gpu_after);
    EXPECT_EQ(s.gpu_crash_count, c.count_after);
    EXPECT_TRUE(s.gpu_reprobe_v1_done);
    EXPECT_EQ(app.state().gpu_auto_disabled.load(), c.auto_disabled);
    EXPECT_EQ(app.events().named("gpu-reenabled-after-crash").size(), c.reenabled_event ? 1u : 0u);
    EXPECT_EQ(r.saves, c.saves);
    EXPECT_EQ(r.probes, c.probes);
    EXPECT_FALSE(fs::exists(sentinel));
  }
}

// The save fails, yet the crash count and the disabled GPU stay in the in-memory settings, and the
// sentinel is still removed.
TEST(SetupGpuRecovery, FailedSaveKeepsTheChangeInMemory) {
  TestApp app;
  Recorder r;
  r.save_ok = false;
  const fs::path sentinel = app.root() / "gpu_inference_active";
  std::ofstream(sentinel) << "1";
  r.sentinel = sentinel;
  app.state().settings.with([](auto& s) {
    s.gpu_crash_count = 2;
    s.gpu_reprobe_v1_done = true;
  });
  lib::recover_gpu(app.handle(), r.steps());
  EXPECT_EQ(app.state().settings_copy().gpu_crash_count, 3u);
  EXPECT_FALSE(app.state().settings_copy().use_gpu);
  EXPECT_FALSE(fs::exists(sentinel));
}

}  // namespace
