#include "settings/settings_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <string>
#include <vector>

#include "core/utf8.hpp"
#include "logging/logger.hpp"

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

// The number of a kept copy's name: "settings.json.bad" is 0, "settings.json.bad.N" is N.
std::optional<unsigned> kept_copy_number(const std::string& name, const std::string& base) {
  if (name == base) return 0u;
  if (!name.starts_with(base + ".")) return std::nullopt;
  const std::string_view digits = std::string_view(name).substr(base.size() + 1);
  unsigned n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.starts_with('0')) return std::nullopt;
  return n;
}

// Where a save must land: the settings file itself, or the file its symbolic links end at (a
// dotfile manager's link stays a link, and its target gets the new content).
Result<fs::path> save_target(const fs::path& path) {
  fs::path target = path;
  for (int hops = 0;; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(target, ec))) return target;
    if (hops == 40) return fail(AppError::io(std::make_error_code(std::errc::too_many_symbolic_link_levels)));
    fs::path next = fs::read_symlink(target, ec);
    if (ec) return fail(AppError::io(ec));
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
}

// A settings file that cannot be read or parsed would be replaced by the first save, losing the
// user's modes, vocabulary and replacements: it goes aside first, beside the settings file. Each
// unreadable file gets a name of its own, numbered after the newest kept one, and only the newest
// few are kept, so a second bad file never destroys the first.
void move_aside(const fs::path& link_or_file) {
  // Behind a link the broken file goes aside beside itself and the link stays for the next save.
  auto target = save_target(link_or_file);
  const fs::path path = target ? *target : link_or_file;
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(path, ec))) return;  // not a file of ours to keep
  const fs::path dir = path.parent_path();
  const std::string base = path.filename().string() + ".bad";
  auto kept_name = [&](unsigned n) { return dir / (n == 0 ? base : base + "." + std::to_string(n)); };
  std::vector<unsigned> kept;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (auto n = kept_copy_number(entry.path().filename().string(), base)) kept.push_back(*n);
  }
  std::ranges::sort(kept);
  const unsigned next = kept.empty() ? 0 : kept.back() + 1;
  const fs::path bad = kept_name(next);
  // A plain rename would replace a file of that name, should one appear meanwhile.
  int moved = ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, bad.c_str(), RENAME_NOREPLACE);
  if (moved != 0 && errno == EINVAL && !fs::exists(fs::symlink_status(bad, ec)))  // no such flag here
    moved = ::rename(path.c_str(), bad.c_str());
  if (moved != 0) {
    const int err = errno;
    log()->warn("[Settings] Failed to move the unreadable settings file aside to {}: {}", bad.string(),
                AppError::io_message(std::error_code(err, std::system_category())));
    return;
  }
  log()->warn("[Settings] Moved the unreadable settings file aside to {}", bad.string());
  // The new copy is the newest; the oldest beyond the last few go.
  kept.push_back(next);
  while (kept.size() > kKeptUnreadableCopies) {
    const unsigned oldest = kept.front();
    kept.erase(kept.begin());
    fs::remove(kept_name(oldest), ec);
  }
}

// After a rename, the folder's entry must reach the disk too, or a power loss can leave neither the
// old file nor the new one.
void sync_folder(const fs::path& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    const int err = errno;
    // The rename itself succeeded: the file is the new one, only its durability is in doubt.
    log()->warn("[Settings] Failed to flush the folder {}: {}", dir.string(),
                AppError::io_message(std::error_code(err, std::system_category())));
  }
  if (fd >= 0) ::close(fd);
}
}  // namespace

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
  sync_folder(target.parent_path());
  return {};
}

std::optional<AppSettings> read_settings_file(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    log()->info("[Settings] No settings file found, using defaults");
    return std::nullopt;
  }
  auto text = read_text(path);
  if (!text) {
    log()->warn("[Settings] Failed to read settings file: {}", text.error());
    move_aside(path);
    return std::nullopt;
  }
  auto parsed = AppSettings::deserialize(*text);
  if (!parsed) {
    log()->warn("[Settings] Failed to parse settings file: {}", parsed.error());
    move_aside(path);
    return std::nullopt;
  }
  return std::move(*parsed);
}

Result<void> write_settings_file(const fs::path& path, const AppSettings& settings) {
  const std::string text = AppSettings::serialize(settings);
  std::lock_guard lock(save_mutex());
  auto target = save_target(path);
  if (!target) return fail(target.error());
  fs::path tmp = *target;
  tmp.replace_extension("json.tmp");
  return write_file_atomically(*target, tmp, text);
}

}  // namespace settings
