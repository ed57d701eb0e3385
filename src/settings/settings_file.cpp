#include "settings/settings_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "core/utf8.hpp"
#include "logging/logger.hpp"
#include "platform/app_dirs.hpp"

namespace settings {

namespace fs = std::filesystem;

namespace {
const logging::Target log{"sayloom_lib::settings"};

// Saves never share the temporary file: one at a time.
std::mutex& save_mutex() {
  static std::mutex m;
  return m;
}

// The whole file, or the operating system's message.
std::expected<std::string, std::string> read_text(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(AppError::io_message(std::error_code(errno, std::system_category())));
  std::string text;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return std::unexpected(AppError::io_message(std::error_code(err, std::system_category())));
    }
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!utf8::is_valid(text)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return text;
}

// A settings file that cannot be read or parsed would be replaced by the first save, losing the
// user's modes, vocabulary and replacements: it goes aside first, beside the settings file.
void move_aside(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(path, ec))) return;  // not a file of ours to keep
  fs::path bad = path;
  bad += ".bad";
  fs::rename(path, bad, ec);
  if (ec)
    log()->warn("[Settings] Failed to move the unreadable settings file aside to {}: {}", bad.string(),
                AppError::io_message(ec));
  else
    log()->warn("[Settings] Moved the unreadable settings file aside to {}", bad.string());
}
}  // namespace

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
  if (fs::exists(fs::symlink_status(path, ec))) return path;
  if (auto roaming = roaming_dir()) {
    fs::path legacy = *roaming / "settings.json";
    if (legacy != path && fs::exists(legacy, ec)) {
      log()->info("[Settings] Migrating settings from {} to {}", legacy.string(), path.string());
      fs::copy_file(legacy, path, fs::copy_options::skip_existing, ec);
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
  std::error_code ec;
  if (!fs::exists(*path, ec)) {
    log()->info("[Settings] No settings file found, using defaults");
    return;
  }
  auto text = read_text(*path);
  if (!text) {
    log()->warn("[Settings] Failed to read settings file: {}", text.error());
    move_aside(*path);
    return;
  }
  auto parsed = AppSettings::deserialize(*text);
  if (!parsed) {
    log()->warn("[Settings] Failed to parse settings file: {}", parsed.error());
    move_aside(*path);
    return;
  }
  app.state().settings.set(std::move(*parsed));
  log()->info("[Settings] Loaded settings from {}", path->string());
}

Result<void> write_file_atomically(const fs::path& target, const fs::path& tmp, std::string_view text) {
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(AppError::io(std::error_code(errno, std::system_category())));
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return fail(AppError::io(std::error_code(err, std::system_category())));
    }
    done += static_cast<std::size_t>(n);
  }
  // The new content must be on disk before the rename makes it the file.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const int err = errno;
    return fail(AppError::io(std::error_code(err, std::system_category())));
  }
  std::error_code ec;
  fs::rename(tmp, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    return fail(AppError::io(ec));
  }
  return {};
}

Result<void> save_settings(const shell::AppHandle& app) {
  auto path = settings_path();
  if (!path) return fail(path.error());
  const AppSettings copy = app.state().settings_copy();
  const std::string text = AppSettings::serialize(copy);
  fs::path tmp = *path;
  tmp.replace_extension("json.tmp");
  {
    std::lock_guard lock(save_mutex());
    if (auto r = write_file_atomically(*path, tmp, text); !r) return r;
  }
  log()->info("[Settings] Saved settings to {}", path->string());
  return {};
}

void save_after_model_change(const shell::AppHandle& app) {
  if (auto r = save_settings(app); !r)
    log()->warn("[Settings] Failed to save after model change: {}", r.error().display());
}

}  // namespace settings
