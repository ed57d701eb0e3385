/*
 * Keeps the installation's UUID in a file under the local data root. load_or_create_in keeps an
 * existing file's trimmed text when parses_as_uuid accepts it. Otherwise it generates a version-4
 * UUID, writes and fsyncs a temp file, and renames it over the real name. Any failed step still
 * returns the new identifier, marked ephemeral.
 */
#include "install_id/install_id.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#include "core/app_error.hpp"
#include "logging/logger.hpp"
#include "platform/app_dirs.hpp"

namespace install_id {

namespace fs = std::filesystem;

namespace {

const logging::Target log{"sayloom_lib::install_id"};

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool all_hex(std::string_view s) {
  for (char c : s)
    if (!is_hex(c)) return false;
  return true;
}

// Exactly 36 characters, with '-' at 8, 13, 18 and 23 and hex digits elsewhere: the 8-4-4-4-12
// layout.
bool hyphenated(std::string_view s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool dash_pos = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash_pos ? s[i] != '-' : !is_hex(s[i])) return false;
  }
  return true;
}

// ASCII case folding only, enough for the "urn:uuid:" prefix.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

// A file that cannot be opened or read gives nullopt, which the caller handles like an invalid
// file by generating a new id.
std::optional<std::string> read_whole(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return buf.str();
}

std::string errno_text(int err) { return AppError::io_message(std::error_code(err, std::system_category())); }

// Writes the whole text to a new or truncated file; the OS error text on failure.
std::optional<std::string> write_text(const fs::path& p, std::string_view text) {
  // O_TRUNC empties any existing temp file; the 0644 mode applies only when the file is created.
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno_text(errno);
  std::size_t done = 0;
  // write may store fewer bytes than asked, so the loop continues from done, and EINTR simply
  // retries.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return errno_text(err);
    }
    done += static_cast<std::size_t>(n);
  }
  // fsync comes before close so the contents are on disk before the rename makes them the visible
  // file.
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    return errno_text(err);
  }
  if (::close(fd) != 0) return errno_text(errno);
  return std::nullopt;
}

}  // namespace

bool parses_as_uuid(std::string_view s) {
  if (s.size() == 32) return all_hex(s);
  if (s.size() == 36) return hyphenated(s);
  if (s.size() == 38) return s.front() == '{' && s.back() == '}' && hyphenated(s.substr(1, 36));
  if (s.size() == 45) return iequals(s.substr(0, 9), "urn:uuid:") && hyphenated(s.substr(9));
  return false;
}

std::string new_uuid_v4() {
  std::array<std::uint8_t, 16> b{};
  std::size_t got = 0;
  // getrandom may fill fewer bytes than asked. On an error other than EINTR, all 16 bytes are
  // refilled from std::random_device instead.
  while (got < b.size()) {
    const ssize_t n = ::getrandom(b.data() + got, b.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The kernel's source is always there on supported systems; keep going rather than fail.
      std::random_device rd;
      for (auto& x : b) x = static_cast<std::uint8_t>(rd());
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  // Sets the version nibble to 4 and the top variant bits to 10: byte 6 0xab becomes 0x4b and byte
  // 8 0xff becomes 0xbf.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
  std::string out;
  for (std::size_t i = 0; i < b.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give hex groups of 8, 4, 4, 4 and 12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += fmt::format("{:02x}", b[i]);
  }
  return out;
}

InstallId load_or_create_in(const std::optional<fs::path>& local_root) {
  if (!local_root) {
    log()->warn("[InstallId] data_local_dir unavailable, using ephemeral ID");
    return {new_uuid_v4(), true};
  }
  const fs::path dir = *local_root / platform::kAppIdentifier;
  const fs::path path = dir / "install_id";
  log()->info("[InstallId] resolved path: {}", path.string());

  if (auto text = read_whole(path)) {
    const std::string_view trimmed = trim(*text);
    // The trimmed text is kept in the form and case it was written in, not rewritten as lower-case
    // hyphenated.
    if (parses_as_uuid(trimmed)) return {std::string(trimmed), false};
    log()->warn("[InstallId] existing file does not parse as UUID, regenerating");
  }

  std::string id = new_uuid_v4();
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    log()->warn("[InstallId] failed to create parent dir: {}", AppError::io_message(ec));
    return {std::move(id), true};
  }
  fs::path tmp = path;
  tmp.replace_extension("tmp");
  if (auto err = write_text(tmp, id)) {
    log()->warn("[InstallId] failed to write temp file: {}", *err);
    return {std::move(id), true};
  }
  // Only a fully written and synced temp file is renamed over install_id, so install_id is
  // replaced only by a complete id.
  fs::rename(tmp, path, ec);
  if (ec) {
    log()->warn("[InstallId] failed to rename temp file: {}", AppError::io_message(ec));
    std::error_code ignored;
    // The leftover temp file is removed and any removal error ignored; the id is returned as
    // ephemeral, like the other failures.
    fs::remove(tmp, ignored);
    return {std::move(id), true};
  }
  return {std::move(id), false};
}

InstallId load_or_create() { return load_or_create_in(platform::local_data_root()); }

}  // namespace install_id
