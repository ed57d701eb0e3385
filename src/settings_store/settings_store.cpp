/*
 * Finds the settings file and moves data between it and the in-memory settings. The path is looked
 * up again on every load and save. If there is no local file yet, a settings file from the roaming
 * folder is copied across first. A failed load leaves the current settings in place, while a
 * failed save returns its error.
 */
#include "settings_store/settings_store.hpp"

#include "logging/logger.hpp"
#include "platform/app_dirs.hpp"

namespace settings {

namespace fs = std::filesystem;

namespace {
const logging::Target log{"sayloom_lib::settings"};
}  // namespace

// Creates the folder on each call, so callers can write into it straight away; a creation error
// becomes an I/O error.
Result<fs::path> data_dir() {
  auto root = platform::local_data_root();
  if (!root) return fail(AppError::io("Could not find local app data directory"));
  fs::path dir = *root / platform::kAppIdentifier;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(AppError::io(ec));
  return dir;
}

std::optional<fs::path> roaming_dir() {
  auto root = platform::roaming_data_root();
  if (!root) return std::nullopt;
  return *root / platform::kAppIdentifier;
}

Result<fs::path> settings_path() {
  auto dir = data_dir();
  if (!dir) return fail(dir.error());
  fs::path path = *dir / "settings.json";
  std::error_code ec;
  // symlink_status counts a dangling symlink as existing, so such a link is never replaced by the
  // copied file.
  if (fs::exists(fs::symlink_status(path, ec))) return path;
  if (auto roaming = roaming_dir()) {
    fs::path legacy = *roaming / "settings.json";
    // The path comparison skips copying when the roaming and local folders are the same.
    // skip_existing never overwrites a local file.
    if (legacy != path && fs::exists(legacy, ec)) {
      log()->info("[Settings] Migrating settings from {} to {}", legacy.string(), path.string());
      fs::copy_file(legacy, path, fs::copy_options::skip_existing, ec);
      // A failed copy is only logged, and the local path is still returned.
      if (ec) log()->warn("[Settings] Failed to migrate settings: {}", AppError::io_message(ec));
    }
  }
  return path;
}

void load_settings(const shell::AppHandle& app) {
  auto path = settings_path();
  if (!path) {
    log()->warn("[Settings] Could not get settings path: {}", path.error().display());
    return;
  }
  auto loaded = read_settings_file(*path);
  // When the file cannot be read, the settings already in AppState stay as they are.
  if (!loaded) return;
  app.state().settings.set(std::move(*loaded));
  log()->info("[Settings] Loaded settings from {}", path->string());
}

Result<void> save_settings(const shell::AppHandle& app) {
  auto path = settings_path();
  if (!path) return fail(path.error());
  // Writes a copy of the settings, so the file is written without holding the settings lock.
  if (auto r = write_settings_file(*path, app.state().settings_copy()); !r) return r;
  log()->info("[Settings] Saved settings to {}", path->string());
  return {};
}

// For callers that cannot return an error; a failed save is only logged.
void save_after_model_change(const shell::AppHandle& app) {
  if (auto r = save_settings(app); !r)
    log()->warn("[Settings] Failed to save after model change: {}", r.error().display());
}

}  // namespace settings
