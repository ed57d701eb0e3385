#pragma once
// Keeps AppSettings on disk: "settings.json" in the data folder, written through
// "settings.json.tmp" and a rename; adopted once from the roaming folder of older installs.
#include <filesystem>

#include "core/app_error.hpp"
#include "shell/shell.hpp"

namespace settings {

// The data folder ("com.sayloom.app" in the local application-data folder), created on demand.
Result<std::filesystem::path> data_dir();
// The roaming data folder of older installs, if the OS has one (not created).
std::optional<std::filesystem::path> roaming_dir();

Result<std::filesystem::path> settings_path();
// How many unreadable settings files are kept aside ("settings.json.bad", then ".bad.1" and on).
inline constexpr std::size_t kKeptUnreadableCopies = 5;
void load_settings(const shell::AppHandle& app);
Result<void> save_settings(const shell::AppHandle& app);
void save_after_model_change(const shell::AppHandle& app);

// Writes text to path through "<path>.tmp"-style temporary file beside it, flushed, then renamed.
// The temporary file is removed when the rename fails.
Result<void> write_file_atomically(const std::filesystem::path& target, const std::filesystem::path& tmp,
                                   std::string_view text);

}  // namespace settings
