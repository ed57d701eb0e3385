/*
 * Installs a downloaded update package and can restart into it. install_package wraps
 * install_unguarded, which unpacks the gzip tar into a fresh staging folder beside the
 * installation. refused_entry rejects each unsafe entry, and the executable must sit at the staged
 * root. The caller's before_swap hook then runs, and the staged folder is swapped with the
 * installation. A scope guard removes the staging folder on every exit; after the swap, that
 * folder holds the previous installation.
 */
#include "updater/installation.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include <fmt/format.h>

#include "logging/logger.hpp"

namespace updater {

namespace fs = std::filesystem;

namespace {
const logging::Target log{"sayloom_lib::updater"};

// The default argument is evaluated at each call, so errno is read when os_error runs. Callers
// that make other calls first pass a saved value.
std::string os_error(int err = errno) { return std::strerror(err); }

struct ArchiveReadCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct ArchiveWriteCloser {
  void operator()(archive* a) const { archive_write_free(a); }
};

// libarchive leaves the text empty for some failures (a pax header cut short).
std::string archive_text(archive* a) {
  const char* text = archive_error_string(a);
  // A null or empty message falls back to a fixed text, so an error message never ends blank.
  return text && *text ? text : "the data ends early or is malformed";
}

bool has_dotdot(const fs::path& p) {
  // Whole path components are compared, so "a..b" passes and only a ".." step fails.
  for (const auto& part : p)
    if (part == "..") return true;
  return false;
}

// "./onnxruntime/lib.so" → "onnxruntime/lib.so"; "." and "./" → "".
std::string without_dot_prefix(std::string_view p) {
  while (p.starts_with("./")) p.remove_prefix(2);
  // Only a lone "." is caught here. "./" was already emptied by the loop above, and trailing
  // slashes are cut below, so "./a/" gives "a".
  if (p == ".") return {};
  while (p.ends_with("/")) p.remove_suffix(1);
  return std::string(p);
}

Outcome<void> unpack(const fs::path& package, const fs::path& into) {
  std::unique_ptr<archive, ArchiveReadCloser> in(archive_read_new());
  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  std::unique_ptr<archive, ArchiveWriteCloser> out(archive_write_disk_new());
  // Our own checks come first; these keep libarchive from writing through a link on disk.
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  if (archive_read_open_filename(in.get(), package.c_str(), 64 * 1024) != ARCHIVE_OK)
    return std::unexpected(fmt::format("the update package cannot be read: {}", archive_text(in.get())));
  archive_entry* entry = nullptr;
  int rc;
  while ((rc = archive_read_next_header(in.get(), &entry)) == ARCHIVE_OK) {
    const char* raw = archive_entry_pathname(entry);
    const std::string path = raw ? raw : "";
    const char* hard = archive_entry_hardlink(entry);
    const char* sym = archive_entry_symlink(entry);
    char type = '?';
    switch (archive_entry_filetype(entry)) {
      case AE_IFREG: type = 'f'; break;
      case AE_IFDIR: type = 'd'; break;
      case AE_IFLNK: type = 'l'; break;
      default: break;
    }
    // A hard link is classed 'h' whatever file type it reports, so refused_entry always rejects
    // it.
    if (hard) type = 'h';
    if (auto why = refused_entry(path, type, sym ? sym : ""); !why.empty())
      return std::unexpected(fmt::format("the update package is refused: {}", why));
    const std::string rel = without_dot_prefix(path);
    // The archive's root folder maps onto the staging folder, which mkdtemp has already created.
    if (rel.empty()) continue;  // the folder itself
    // The entry is rewritten to an absolute path inside the staging folder, so nothing lands
    // relative to the working directory.
    archive_entry_set_pathname(entry, (into / rel).c_str());
    // Only the rwx bits survive. Example: 04755 becomes 0755.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);  // no set-id bits
    if (archive_write_header(out.get(), entry) != ARCHIVE_OK)
      return std::unexpected(fmt::format("could not unpack {}: {}", rel, archive_text(out.get())));
    const void* block;
    size_t size;
    la_int64_t offset;
    int r;
    // Each block carries its own offset, so sparse files are written with their holes.
    while ((r = archive_read_data_block(in.get(), &block, &size, &offset)) == ARCHIVE_OK) {
      if (archive_write_data_block(out.get(), block, size, offset) != ARCHIVE_OK)
        return std::unexpected(fmt::format("could not unpack {}: {}", rel, archive_text(out.get())));
    }
    // Anything other than the end of the data, including a warning, counts as damage.
    if (r != ARCHIVE_EOF)
      return std::unexpected(fmt::format("the update package is damaged: {}", archive_text(in.get())));
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK)
      return std::unexpected(fmt::format("could not unpack {}: {}", rel, archive_text(out.get())));
  }
  // The header loop also ends on a warning or a fatal status. Only a clean end of archive passes.
  if (rc != ARCHIVE_EOF)
    return std::unexpected(fmt::format("the update package is damaged: {}", archive_text(in.get())));
  // Closing writes out deferred directory metadata, so a failure here is reported too.
  if (archive_write_close(out.get()) != ARCHIVE_OK)
    return std::unexpected(fmt::format("could not finish unpacking: {}", archive_text(out.get())));
  return {};
}

Outcome<void> check_shape(const fs::path& unpacked, const std::string& executable_name) {
  struct stat st{};
  const fs::path exe = unpacked / executable_name;
  // lstat is used, so a symlink with the executable's name does not count. The file must be
  // regular and carry its owner's execute bit.
  if (::lstat(exe.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IXUSR) == 0)
    return std::unexpected(
        fmt::format("the update package is refused: it holds no executable \"{}\" at its root", executable_name));
  return {};
}

// Puts `from` in place of `to` in one step; `from` then holds what `to` held.
Outcome<void> exchange(const fs::path& from, const fs::path& to) {
  // RENAME_EXCHANGE swaps both names in one step, so the installation path never goes missing.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) return {};
  const int err = errno;
  // Only a kernel or file system without the exchange falls through. Any other error ends the
  // install with the installation untouched.
  if (err != EINVAL && err != ENOSYS)
    return std::unexpected(fmt::format("could not put the update in place: {}", os_error(err)));
  // A file system without the exchange: two renames, undone when the second fails.
  const fs::path aside = to.string() + ".previous";
  std::error_code ec;
  // A leftover ".previous" is cleared first so the first rename can take its name.
  fs::remove_all(aside, ec);
  if (::rename(to.c_str(), aside.c_str()) != 0)
    return std::unexpected(fmt::format("could not put the update in place: {}", os_error()));
  if (::rename(from.c_str(), to.c_str()) != 0) {
    const int second = errno;
    ::rename(aside.c_str(), to.c_str());
    return std::unexpected(fmt::format("could not put the update in place: {}", os_error(second)));
  }
  // The old installation moves into `from`, matching the exchange, so the caller's cleanup removes
  // it. If that rename fails, it is removed here.
  if (::rename(aside.c_str(), from.c_str()) != 0) fs::remove_all(aside, ec);
  return {};
}

std::string staging_prefix(std::string_view installation_name) {
  // Example: the installation folder "sayloom" gives ".sayloom.update-", and mkdtemp appends six
  // characters.
  return "." + std::string(installation_name) + ".update-";
}

// An installation killed midway leaves its staging folder (up to a whole installation) beside
// this one; only folders of our own staging name, owned by this user, are removed.
void remove_stale_staging(const fs::path& dir) {
  std::vector<fs::path> stale;
  std::error_code ec;
  for (fs::directory_iterator it(dir.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    if (!is_staging_name(it->path().filename().string(), dir.filename().string())) continue;
    struct stat st{};
    // The lstat, directory and uid checks keep links and other users' folders out of the removal.
    if (::lstat(it->path().c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
      stale.push_back(it->path());
  }
  // Removal waits until the scan ends, so the parent is not changed while it is being iterated.
  for (const auto& p : stale) {
    std::error_code rm;
    fs::remove_all(p, rm);
    if (rm) log()->warn("[Updater] Could not remove the staging folder {} of an earlier attempt: {}", p.string(), rm.message());
    else log()->info("[Updater] Removed the staging folder {} of an earlier attempt", p.string());
  }
}

Outcome<void> install_unguarded(const fs::path& package, const Installation& target, const InstallHooks& hooks) {
  const fs::path dir = target.dir;
  struct stat dir_stat{};
  if (dir.empty() || ::stat(dir.c_str(), &dir_stat) != 0 || !S_ISDIR(dir_stat.st_mode))
    return std::unexpected(fmt::format("the installation folder {} cannot be found", dir.string()));
  remove_stale_staging(dir);
  // Beside the installation, so that the swap is a rename within one file system.
  std::string pattern = (dir.parent_path() / (staging_prefix(dir.filename().string()) + "XXXXXX")).string();
  // mkdtemp fills in the XXXXXX and creates the folder with mode 0700.
  if (!::mkdtemp(pattern.data()))
    return std::unexpected(fmt::format("could not prepare the update beside {}: {}", dir.string(), os_error()));
  const fs::path staged(pattern);
  struct Cleanup {
    fs::path p;
    // This runs on every return and during unwinding, so no staging folder outlives the call.
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(p, ec);
    }
  } cleanup{staged};

  if (auto r = unpack(package, staged); !r) return r;
  if (auto r = check_shape(staged, target.executable_name); !r) return r;
  ::chmod(staged.c_str(), dir_stat.st_mode & 07777);
  // The hook sees the complete staged tree and can still refuse. Its error stops the install
  // before the installation changes.
  if (hooks.before_swap)
    if (auto r = hooks.before_swap(staged); !r) return r;
  if (auto r = exchange(staged, dir); !r) return r;
  // The staged folder now holds the previous installation, which the cleanup removes.
  log()->info("[Updater] Installed the update into {}", dir.string());
  return {};
}

}  // namespace

const Installation& Installation::current() {
  // Resolved once, on first use. If the link cannot be read, the folder is empty and
  // install_unguarded refuses it.
  static const Installation here = [] {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return Installation{exe.parent_path(), exe.filename().string()};
  }();
  return here;
}

bool is_staging_name(std::string_view name, std::string_view installation_name) {
  const std::string prefix = staging_prefix(installation_name);
  // Only the prefix plus exactly six letters or digits matches, as in ".sayloom.update-a1B2c3".
  if (!name.starts_with(prefix) || name.size() != prefix.size() + 6) return false;
  for (const char c : name.substr(prefix.size()))
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// Returns the reason for refusal, or an empty string when the entry may be unpacked.
std::string refused_entry(std::string_view path, char type, std::string_view link_target) {
  const fs::path p(path);
  if (path.empty()) return "an entry without a name";
  if (p.is_absolute()) return fmt::format("the entry \"{}\" has an absolute path", path);
  if (has_dotdot(p)) return fmt::format("the entry \"{}\" climbs out of the folder", path);
  switch (type) {
    case 'f':
    case 'd': return {};
    case 'l': {
      // A link may point at its own folder or below, never above it or elsewhere.
      const fs::path target(link_target);
      // A link must be relative and free of ".." steps. "libfoo.so.1" passes, while "../bin" and
      // "/usr/lib" are refused.
      if (link_target.empty() || target.is_absolute() || has_dotdot(target))
        return fmt::format("the link \"{}\" points out of the folder (\"{}\")", path, link_target);
      return {};
    }
    case 'h': return fmt::format("the entry \"{}\" is a hard link", path);
    default: return fmt::format("the entry \"{}\" is not a file, folder or link", path);
  }
}

Outcome<void> install_package(const fs::path& package, const Installation& target, const InstallHooks& hooks) {
  // A refusal in every case: the caller answers the page, and the staging folder goes with the unwinding.
  try {
    return install_unguarded(package, target, hooks);
  } catch (const std::exception& e) {
    // An exception becomes a refusal, and the staging folder's guard has already removed the
    // folder during the unwinding.
    return std::unexpected(fmt::format("the update could not be installed: {}", e.what()));
  } catch (...) {
    return std::unexpected(std::string("the update could not be installed"));
  }
}

std::vector<std::string> current_arguments() {
  // /proc/self/cmdline holds the arguments, each followed by a NUL.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string all = ss.str();
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    const auto end = all.find('\0', start);
    // Example: "sayloom\0--x\0" gives "sayloom" and "--x". The final NUL leaves start at the size,
    // which ends the loop. An empty argument in the middle is kept.
    args.push_back(all.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // The program path is dropped; restart puts the installed executable in its place.
  if (!args.empty()) args.erase(args.begin());
  return args;
}

Outcome<void> restart(const Installation& target, const std::vector<std::string>& args) {
  const std::string exe = target.executable().string();
  std::vector<std::string> all = {exe};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into `all`, which stays alive until execv.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  log()->info("[Updater] Restarting {}", exe);
  // Nothing this process opened (sockets, the display, pipes) passes on to the new one.
  if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
    // CLOSE_RANGE_CLOEXEC only marks descriptors 3 and up, so they stay usable until the exec.
    // When that call fails, each descriptor above 2 listed under /proc/self/fd is marked instead.
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
      const int fd = std::atoi(e.path().filename().c_str());
      if (fd > 2) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  ::execv(exe.c_str(), argv.data());
  // execv returns only on failure, with errno set.
  return std::unexpected(fmt::format("could not restart {}: {}", exe, os_error()));
}

}  // namespace updater
