/*
 * Builds model-hub URLs, reads an expected SHA-256 from a pointer file, and streams a download
 * into a temporary file while hashing it. DownloadClaim keeps one in-process set of claimed paths,
 * so two downloads of the same path cannot run at once. stream_to_file opens the file only once a
 * 2xx head arrives, writes and hashes each chunk in order, then syncs and closes the file.
 * Failures seen inside the sinks are kept aside and reported ahead of the transport result.
 */
#include "net/model_hub.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "core/app_error.hpp"
#include "net/http.hpp"

namespace model_hub {

namespace fs = std::filesystem;

namespace {

// A transfer that delivers nothing for this long is given up rather than hanging the command.
constexpr std::chrono::seconds kStallTimeout{120};

std::string os_error(int err) { return AppError::io_message(std::error_code(err, std::system_category())); }

// Lower-case hex, two characters per byte, so a 32-byte SHA-256 digest gives 64 characters.
std::string to_hex(const unsigned char* d, unsigned n) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (unsigned i = 0; i < n; ++i) {
    out.push_back(hex[d[i] >> 4]);
    out.push_back(hex[d[i] & 15]);
  }
  return out;
}

struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

class TempFile {
public:
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool open(const fs::path& p) {
    // Truncates any file already at the path. O_CLOEXEC keeps the descriptor out of child
    // processes.
    fd_ = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd_ >= 0;
  }
  // Writes every byte; 0 or an errno.
  int write_all(std::string_view data) {
    std::size_t done = 0;
    while (done < data.size()) {
      const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (n == 0) return EIO;  // a write that accepts nothing is an error
      done += static_cast<std::size_t>(n);
    }
    return 0;
  }
  // Durable on disk before it is read back or moved into place.
  int finish() {
    // An fsync error is reported ahead of one from close. The descriptor is marked closed either
    // way, so the destructor does not close it again.
    const int rc = ::fsync(fd_) != 0 ? errno : 0;
    const int crc = ::close(fd_) != 0 ? errno : 0;
    fd_ = -1;
    return rc ? rc : crc;
  }
  bool is_open() const { return fd_ >= 0; }

private:
  int fd_ = -1;
};

std::mutex& claims_mutex() {
  static std::mutex m;
  return m;
}
std::set<fs::path>& claims() {
  static std::set<fs::path> s;
  return s;
}

std::string_view trim_blank(std::string_view s) {
  auto is_ws = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && is_ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ws(s.back())) s.remove_suffix(1);
  return s;
}

std::unexpected<StreamFailure> failed(StreamFailure::Kind kind, std::string detail) {
  return std::unexpected(StreamFailure{kind, std::move(detail)});
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const DownloadProgress& p) {
  j = nlohmann::ordered_json{{"model", p.model},
                             {"downloaded_bytes", p.downloaded_bytes},
                             {"total_bytes", p.total_bytes},
                             {"percentage", p.percentage}};
}

std::string hub_base_url() {
  std::string base = kBuiltInModelHubUrl;
  // A variable that is set but empty keeps the built-in URL. Trailing slashes are dropped so that
  // joined paths get a single slash.
  if (const char* v = std::getenv(kModelHubUrlVar); v && *v) base = v;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

std::string hub_file_url(std::string_view repo, std::string_view file) {
  // With base B, repo "org/m" and file "w.bin", this gives "B/org/m/resolve/main/w.bin".
  return fmt::format("{}/{}/resolve/main/{}", hub_base_url(), repo, file);
}
std::string hub_pointer_url(std::string_view repo, std::string_view file) {
  return fmt::format("{}/{}/raw/main/{}", hub_base_url(), repo, file);
}

std::optional<std::string> parse_pointer_sha256(std::string_view text) {
  constexpr std::string_view kPrefix = "oid sha256:";
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The first line that starts with the prefix wins. Its rest is trimmed, so "oid sha256: ab"
    // with trailing blanks gives "ab", and an empty rest gives an empty string rather than
    // nullopt.
    if (line.starts_with(kPrefix)) return std::string(trim_blank(line.substr(kPrefix.size())));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return std::nullopt;
}

std::optional<std::string> fetch_expected_sha256(const std::string& pointer_url) {
  net::HttpRequest req;
  req.url = pointer_url;
  auto res = net::send(req);
  // A transport failure, a non-2xx status and a missing oid line all give nullopt.
  if (!res || !res->is_success()) return std::nullopt;
  return parse_pointer_sha256(res->body);
}

std::optional<DownloadClaim> DownloadClaim::acquire(const fs::path& path) {
  std::lock_guard lock(claims_mutex());
  // Refuses a path this process already holds. The claim is released when the returned object is
  // destroyed.
  if (!claims().insert(path).second) return std::nullopt;
  return DownloadClaim(path);
}

DownloadClaim::~DownloadClaim() {
  // An empty path holds no claim, so nothing is erased.
  if (path_.empty()) return;
  std::lock_guard lock(claims_mutex());
  claims().erase(path_);
}

std::expected<StreamedFile, StreamFailure> stream_to_file(const std::string& url, const fs::path& temp_path,
                                                          const OnTransferStart& on_start,
                                                          const ChunkProgress& on_chunk) {
  using Kind = StreamFailure::Kind;
  net::HttpRequest req;
  req.url = url;
  // No total limit, since downloads can be long; the stall time-out ends a transfer that stops
  // delivering bytes.
  req.total_timeout = std::chrono::milliseconds(0);
  req.stall_timeout = kStallTimeout;

  std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> md(EVP_MD_CTX_new());
  if (!md || EVP_DigestInit_ex(md.get(), EVP_sha256(), nullptr) != 1)
    return failed(Kind::Transport, "Could not start SHA-256");

  TempFile file;
  std::optional<StreamFailure> failure;
  std::uint64_t downloaded = 0, total = 0;

  auto on_head = [&](const net::HttpResponse& head) {
    // Rejecting a non-2xx head leaves failure unset, so the status check below reports it.
    if (!head.is_success()) return false;  // reported from the status below
    if (on_start) on_start();
    const std::string cl = head.header("content-length");
    if (!cl.empty()) {
      try {
        total = std::stoull(cl);
      } catch (...) {
        // An absent or unparsable Content-Length leaves total at 0, and on_chunk then receives 0
        // as the total.
        total = 0;
      }
    }
    if (!file.open(temp_path)) {
      failure = StreamFailure{Kind::Create, os_error(errno)};
      return false;
    }
    return true;
  };
  auto on_body = [&](std::string_view chunk, std::int64_t) {
    downloaded += chunk.size();
    if (const int err = file.write_all(chunk)) {
      failure = StreamFailure{Kind::Write, os_error(err)};
      return false;
    }
    // Hashing follows a successful write, so the digest covers the bytes that are in the file.
    EVP_DigestUpdate(md.get(), chunk.data(), chunk.size());
    if (on_chunk) on_chunk(downloaded, total);
    return true;
  };

  auto res = net::send_streaming(req, on_head, on_body);
  // Checked first, because a sink's abort comes back from send_streaming as a response, not as an
  // error.
  if (failure) return std::unexpected(*failure);
  if (!res) return failed(Kind::Transport, res.error().payload());
  if (!res->is_success())
    return failed(Kind::Status, std::to_string(res->status) + " " +
                                    (res->reason.empty() ? "<unknown status code>" : res->reason));
  // Reached when the head sink never opened the file.
  if (!file.is_open()) return failed(Kind::Create, "no response body");
  if (const int err = file.finish()) return failed(Kind::Write, os_error(err));

  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  // For SHA-256, len comes back as 32.
  EVP_DigestFinal_ex(md.get(), digest, &len);
  return StreamedFile{downloaded, to_hex(digest, len)};
}

}  // namespace model_hub
