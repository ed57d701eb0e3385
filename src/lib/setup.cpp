/*
 * Performs one-time start-up once the event loop is ready: run_setup calls the members of a
 * SetupSteps table in a fixed order, and default_setup_steps wires each member to a real module so
 * tests can replace any single step. Only a failure from tray creation or global hotkey
 * registration aborts the routine; a pill window failure is logged and the other steps return
 * nothing to check. recover_gpu reconciles the GPU setting with a leftover crash sentinel, device
 * detection and a one-time re-probe, saving settings after each change. Process arguments come
 * from set_process_args when it was called, else from the kernel's record.
 */
#include "lib/setup.hpp"

#include <cstdlib>
#include <fstream>
#include <limits>
#include <mutex>
#include <system_error>

#include "claim/cold_start.hpp"
#include "deep_link/deep_link.hpp"
#include "hotkeys/registration.hpp"
#include "keyring/keyring.hpp"
#include "logging/logger.hpp"
#include "pill/pill_window.hpp"
#include "platform/app_dirs.hpp"
#include "platform/machine_id.hpp"
#include "runtime/runtime.hpp"
#include "settings_actions/gpu_detect.hpp"
#include "settings_store/settings_store.hpp"
#include "shell/main_window.hpp"
#include "telemetry/telemetry.hpp"
#include "tray/tray.hpp"
#include "whisper/gpu_sentinel.hpp"
#include "whisper/models_startup.hpp"

namespace lib {

namespace fs = std::filesystem;

namespace {

// A GPU crash count that reaches this value turns the GPU off; the count grows once per leftover
// sentinel and is reset only when the re-probe turns the GPU back on.
constexpr std::uint32_t kGpuCrashLimit = 3;
// Where the Parakeet binding finds the ONNX Runtime library shipped in the resource folder.
constexpr const char* kOrtLibraryVar = "SAYLOOM_ORT_DYLIB_PATH";
// Relative to the resource folder; locate_onnxruntime joins the two.
constexpr const char* kOrtResource = "onnxruntime/libonnxruntime.so.1";

const logging::Target log{"sayloom_lib"};

// Function-local statics are built on first use; this mutex guards every read and write of the
// slot below.
std::mutex& args_mutex() {
  static std::mutex m;
  return m;
}
// Empty until set_process_args runs; while empty, process_args reads the kernel's record instead.
std::optional<std::vector<std::string>>& args_slot() {
  static std::optional<std::vector<std::string>> a;
  return a;
}

// argv[1..] of this process, as the kernel recorded them.
std::vector<std::string> cmdline_args() {
  // The file holds the arguments separated by NUL bytes, so getline with '\0' splits them and the
  // first entry, the program path, is skipped: "app\0--silent\0" yields {"--silent"}. A file that
  // cannot be opened yields an empty list.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> out;
  std::string arg;
  bool first = true;
  while (std::getline(in, arg, '\0')) {
    if (!first) out.push_back(arg);
    first = false;
  }
  return out;
}

// The variable is exported only when the file exists; otherwise it is left as it was and only a
// warning is logged. setenv's third argument 1 overwrites any value already set.
void locate_onnxruntime(const shell::AppHandle&) {
  const fs::path path = platform::resource_dir() / kOrtResource;
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    log()->warn("[Setup] onnxruntime.dll resource resolved to {} but the file is missing — Parakeet engine will fail when selected.",
                path.string());
    return;
  }
  log()->info("[Setup] {} = {}", kOrtLibraryVar, path.string());
  ::setenv(kOrtLibraryVar, path.c_str(), 1);
}

}  // namespace

// Once set, even to an empty list, process_args no longer falls back to the kernel's record.
void set_process_args(std::vector<std::string> args) {
  std::lock_guard lock(args_mutex());
  args_slot() = std::move(args);
}

// A copy is returned under the lock; the /proc read happens after the lock is released.
std::vector<std::string> process_args() {
  {
    std::lock_guard lock(args_mutex());
    if (args_slot()) return *args_slot();
  }
  return cmdline_args();
}

SetupSteps default_setup_steps() {
  SetupSteps s;
  s.locate_onnxruntime = locate_onnxruntime;
  s.create_tray = tray::create_tray;
  s.load_settings = settings::load_settings;
  s.tray_follow_hotkey = tray::follow_hotkey;
  s.machine_id = platform::machine_id;
  s.load_install_id = [] { return install_id::load_or_create(); };
  s.keyring_get = keyring::keyring_get;
  s.launch_links = deep_link::launch_links;
  s.parse_claim_token = [](const std::string& link) { return claim::parse_claim_token(link); };
  s.start_cold_start_claim = claim::deep_link_claim_cold_start;
  s.listen_for_links = deep_link::listen_for_links;
  s.send_telemetry = [](const shell::AppHandle& app, const std::string& session, const std::string& step,
                        const std::string& status, const std::optional<std::string>& details) {
    telemetry::send_event(app, session, step, status, details);
  };
  s.collect_caps = system_caps::collect;
  s.fingerprint_changed = [](const system_caps::SystemCapabilities& c) { return system_caps::fingerprint_changed(c); };
  s.gpu_sentinel_path = whisper::engine::gpu_sentinel_path;
  s.save_settings = settings::save_settings;
  s.detect_vulkan_gpu = settings::detect_vulkan_gpu;
  s.prepare_models = whisper::models::prepare_models_at_startup;
  s.setup_global_hotkeys = hotkeys::setup_global_hotkeys;
  s.create_pill_window = pill::create_pill_window;
  s.install_main_window_handler = shell::install_main_window_handler;
  s.hide_main_window = shell::hide_main_window;
  s.process_args = process_args;
  return s;
}

// The three stages run in this order, so a device check can undo what crash counting kept, and the
// re-probe sees the result of both.
void recover_gpu(const shell::AppHandle& app, const SetupSteps& steps) {
  auto& settings = app.state().settings;

  // A sentinel left behind means the previous process died inside GPU work.
  if (auto sentinel = steps.gpu_sentinel_path()) {
    std::error_code ec;
    // symlink_status makes a dangling link count as present; an error from the check counts as
    // absent.
    if (fs::exists(fs::symlink_status(*sentinel, ec))) {
      // The count moves only while the GPU is on, but the sentinel is removed in both cases.
      if (settings.get().use_gpu) {
        // The count is raised, compared and returned inside one settings.with call. Example: a
        // stored count of 1 becomes 2 and the GPU stays on; a stored count of 2 becomes 3, use_gpu
        // turns false and gpu_auto_disabled is raised.
        const std::uint32_t count = settings.with([](settings::AppSettings& s) {
          // Saturating increment, so the count never wraps back to zero.
          if (s.gpu_crash_count < std::numeric_limits<std::uint32_t>::max()) ++s.gpu_crash_count;
          if (s.gpu_crash_count >= kGpuCrashLimit) s.use_gpu = false;
          return s.gpu_crash_count;
        });
        if (count >= kGpuCrashLimit) {
          log()->warn("[GPU Recovery] GPU crash {}/{} — disabling GPU.", count, kGpuCrashLimit);
          app.state().gpu_auto_disabled.store(true);
        } else {
          log()->warn("[GPU Recovery] GPU crash {}/{} — keeping GPU enabled (one-off, not a broken GPU).", count,
                      kGpuCrashLimit);
        }
        if (auto r = steps.save_settings(app); !r)
          log()->error("[GPU Recovery] Failed to save settings: {}", r.error().display());
      }
      // Removal errors land in ec and are only logged; setup goes on either way.
      fs::remove(*sentinel, ec);
      if (ec) log()->warn("[GPU Recovery] Failed to remove sentinel: {}", AppError::io_message(ec));
    }
  }

  if (settings.get().use_gpu && !steps.detect_vulkan_gpu()) {
    log()->warn("[GPU Detect] use_gpu is true but no Vulkan GPU detected — switching to CPU");
    settings.with([](settings::AppSettings& s) { s.use_gpu = false; });
    if (auto r = steps.save_settings(app); !r) log()->error("[GPU Detect] Failed to save settings: {}", r.error().display());
  }

  // Runs once per settings, because the marker is set and saved even when no device was found.
  // Since the device check above already cleared use_gpu when detection failed, turn_on needs a
  // detected device and a GPU that is currently off, and it resets the crash count so three new
  // crashes are needed to disable it again.
  if (!settings.get().gpu_reprobe_v1_done) {
    const bool device = steps.detect_vulkan_gpu();
    const bool reenabled = settings.with([device](settings::AppSettings& s) {
      const bool turn_on = device && !s.use_gpu;
      if (turn_on) {
        s.use_gpu = true;
        s.gpu_crash_count = 0;
      }
      s.gpu_reprobe_v1_done = true;
      return turn_on;
    });
    if (reenabled) {
      log()->info("[GPU Recovery] Re-enabled GPU after a past crash-disable (re-probe v1).");
      app.emit("gpu-reenabled-after-crash", nullptr);
    }
    if (auto r = steps.save_settings(app); !r)
      log()->error("[GPU Recovery] Failed to persist re-probe marker: {}", r.error().display());
  }
}

// Settings are loaded only after the tray exists, and tray_follow_hotkey follows so the tooltip
// reflects the loaded hotkey.
Result<void> run_setup(const shell::AppHandle& app, const SetupSteps& steps) {
  auto& st = app.state();
  log()->info("Setting up Sayloom {}", SAYLOOM_VERSION);

  steps.locate_onnxruntime(app);

  // An error here returns at once and none of the later steps run.
  if (auto r = steps.create_tray(app); !r) return r;

  steps.load_settings(app);
  steps.tray_follow_hotkey(app);

  st.machine_id.set(steps.machine_id());

  const install_id::InstallId iid = steps.load_install_id();
  // The ephemeral flag is stored whether true or false, so shared state always matches the id that
  // was loaded.
  if (iid.ephemeral) log()->warn("[Setup] install_id is ephemeral (disk-write failed)");
  st.install_id_ephemeral.store(iid.ephemeral);
  st.install_id.set(iid.id);

  if (auto token = steps.keyring_get("user_token")) {
    log()->info("[Setup] Restored user_token from keyring");
    st.user_token.set(std::move(*token));
  }

  // An error from launch_links skips this block silently; every link that carries a claim token
  // starts its own cold-start claim.
  if (auto links = steps.launch_links(app); links) {
    for (const auto& link : *links) {
      if (auto token = steps.parse_claim_token(link)) {
        log()->info("[DeepLink] Cold start — found claim token");
        steps.start_cold_start_claim(app, std::move(*token));
      }
    }
  }
  // Listening for new links begins only after the launch links were handled.
  steps.listen_for_links(app);

  // Both telemetry events of this launch share one session id.
  const std::string session = telemetry::new_session_id();
  steps.send_telemetry(app, session, "app_launch", "completed", std::nullopt);

  system_caps::SystemCapabilities caps = steps.collect_caps();
  // recording_mode comes from the settings and is filled in before fingerprint_changed sees caps;
  // capabilities are reported only when that check returns true.
  caps.recording_mode = st.settings.with([](const settings::AppSettings& s) { return s.recording_mode; });
  if (steps.fingerprint_changed(caps))
    steps.send_telemetry(app, session, "system_capabilities", "captured", system_caps::details(caps));

  // Any GPU setting recover_gpu changes is already in place when prepare_models runs.
  recover_gpu(app, steps);

  steps.prepare_models(app);

  if (auto r = steps.setup_global_hotkeys(app); !r) return r;

  // Unlike the tray and hotkeys, a pill window failure is logged and setup continues.
  if (auto r = steps.create_pill_window(app); !r) log()->error("Failed to create pill window: {}", r.error().display());

  // The returned bool is not checked.
  steps.install_main_window_handler(app);

  // The first "--silent" hides the main window and stops the scan; it matches the autostart
  // argument registered in run.cpp.
  for (const auto& arg : steps.process_args()) {
    if (arg == "--silent") {
      steps.hide_main_window(app);
      break;
    }
  }

  log()->info("Set-up complete");
  return {};
}

// The function run.cpp registers as the builder's setup callback; each call builds a fresh steps
// table.
Result<void> setup(const shell::AppHandle& app) { return run_setup(app, default_setup_steps()); }

}  // namespace lib
