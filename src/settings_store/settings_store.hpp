#pragma once
// The running application's settings: "settings.json" in the data folder, adopted once from the
// roaming folder of older installs, loaded into AppState at start-up and saved from it after
// every change.
#include <filesystem>
#include <optional>

#include "core/app_error.hpp"
#include "settings/settings_file.hpp"
#include "shell/shell.hpp"

namespace settings {

// The data folder ("com.sayloom.app" in the local application-data folder), created on demand.
Result<std::filesystem::path> data_dir();
// The roaming data folder of older installs, if the OS has one (not created).
std::optional<std::filesystem::path> roaming_dir();

Result<std::filesystem::path> settings_path();
void load_settings(const shell::AppHandle& app);
Result<void> save_settings(const shell::AppHandle& app);
void save_after_model_change(const shell::AppHandle& app);

}  // namespace settings
