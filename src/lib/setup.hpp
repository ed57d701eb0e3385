#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "install_id/install_id.hpp"
#include "shell/shell.hpp"
#include "system_caps/system_caps.hpp"

namespace lib {

// The start-up set-up routine: runs once on the main thread when the event loop is ready.
Result<void> setup(const shell::AppHandle& app);

// What the routine calls, one member per outside operation, so tests can follow the order and
// make single steps fail. default_setup_steps() wires the real modules.
struct SetupSteps {
  std::function<void(const shell::AppHandle&)> locate_onnxruntime;
  std::function<Result<void>(const shell::AppHandle&)> create_tray;
  std::function<void(const shell::AppHandle&)> load_settings;
  // The tray's idle tooltip names the hotkey the settings hold.
  std::function<void(const shell::AppHandle&)> tray_follow_hotkey;
  std::function<std::string()> machine_id;
  std::function<install_id::InstallId()> load_install_id;
  std::function<std::optional<std::string>(const std::string& entry)> keyring_get;
  std::function<std::expected<std::vector<std::string>, std::string>(const shell::AppHandle&)> launch_links;
  std::function<std::optional<std::string>(const std::string& link)> parse_claim_token;
  std::function<void(const shell::AppHandle&, std::string token)> start_cold_start_claim;
  std::function<void(const shell::AppHandle&)> listen_for_links;
  std::function<void(const shell::AppHandle&, const std::string& session, const std::string& step,
                     const std::string& status, const std::optional<std::string>& details)>
      send_telemetry;
  std::function<system_caps::SystemCapabilities()> collect_caps;
  std::function<bool(const system_caps::SystemCapabilities&)> fingerprint_changed;
  std::function<std::optional<std::filesystem::path>()> gpu_sentinel_path;
  std::function<Result<void>(const shell::AppHandle&)> save_settings;
  std::function<bool()> detect_vulkan_gpu;
  std::function<void(const shell::AppHandle&)> prepare_models;
  std::function<Result<void>(const shell::AppHandle&)> setup_global_hotkeys;
  std::function<Result<void>(const shell::AppHandle&)> create_pill_window;
  std::function<bool(const shell::AppHandle&)> install_main_window_handler;
  std::function<void(const shell::AppHandle&)> hide_main_window;
  std::function<std::vector<std::string>()> process_args;
};

SetupSteps default_setup_steps();
Result<void> run_setup(const shell::AppHandle& app, const SetupSteps& steps);

// GPU crash recovery and detection (steps 11 to 13), on their own for tests.
void recover_gpu(const shell::AppHandle& app, const SetupSteps& steps);

// The process's command-line arguments (argv[1..]): those recorded here, else the kernel's record.
void set_process_args(std::vector<std::string> args);
std::vector<std::string> process_args();

}  // namespace lib
