/*
 * Asks the update feed for an offer and downloads the offered package, both with one request
 * shape: https only, the configured CA file and user agent. check tries the endpoint templates in
 * order until one answers. download streams the package into a private temporary file while a
 * PackageCheck is fed the same chunks. The returned VerifiedPackage owns that file and removes it
 * on destruction, so a failed download leaves no file behind.
 */
#include "updater/updater.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "logging/logger.hpp"
#include "updater/package_check.hpp"

namespace updater {

namespace fs = std::filesystem;

namespace {
const logging::Target log{"sayloom_lib::updater"};

net::HttpRequest request_to(const Config& config, std::string url) {
  net::HttpRequest req;
  req.url = std::move(url);
  req.https_only = true;
  req.ca_file = config.ca_file;
  req.user_agent = config.user_agent;
  return req;
}

Outcome<std::optional<Release>> check_endpoint(const Config& config, const std::string& templ,
                                               const net::Headers& extra_headers) {
  // The URL and the running version are checked before any request, so a bad configuration fails
  // without network traffic.
  auto url = fill_endpoint(templ, config.current_version);
  if (!url) return std::unexpected(url.error());
  auto running = Version::parse(config.current_version);
  if (!running) return std::unexpected("invalid running version: " + config.current_version);
  net::HttpRequest req = request_to(config, *url);
  req.headers = extra_headers;
  req.headers.emplace_back("Accept", "application/json");
  req.connect_timeout = config.check_timeout;
  req.total_timeout = config.check_timeout;
  // Read as it arrives, so that a compressed answer that unpacks to gigabytes stops at the bound.
  std::string body;
  bool too_large = false;
  auto res = net::send_streaming(
      req, [](const net::HttpResponse&) { return true; },
      [&](std::string_view chunk, std::int64_t) {
        // Subtracting cannot overflow because body never exceeds the bound. With a 1 MiB bound and
        // 1,048,000 bytes held, 576 remain, so a 600-byte chunk stops the transfer.
        if (chunk.size() > config.max_feed_bytes - body.size()) {
          too_large = true;
          return false;
        }
        body.append(chunk);
        return true;
      });
  if (!res) return std::unexpected(res.error().payload());
  // A 204 or a failing status is reported ahead of the size bound; only a successful answer that
  // was cut short reports its size.
  if (res->status == 204) return std::optional<Release>{};
  if (!res->is_success()) return std::unexpected(std::string(kBadStatusText));
  if (too_large) return std::unexpected("the update response is larger than " + size_text(config.max_feed_bytes));
  auto release = read_release(body, platform_key());
  if (!release) return std::unexpected(release.error());
  return offered(std::move(*release), *running);
}

// A private file (mode 0600) in the temporary folder.
Outcome<std::pair<int, fs::path>> temporary_file() {
  std::error_code ec;
  auto dir = fs::temp_directory_path(ec);
  if (ec) dir = "/tmp";
  std::string pattern = (dir / "sayloom-update-XXXXXX").string();
  // mkostemp creates the file with mode 0600, and O_CLOEXEC keeps the descriptor from passing to a
  // program this process executes.
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected(fmt::format("could not create a temporary file: {}", std::strerror(errno)));
  return std::pair{fd, fs::path(pattern)};
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // Partial writes loop on the rest and an interrupted write retries. A zero-byte write counts
    // as failure, so the loop cannot spin.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::string size_text(std::uint64_t bytes) {
  constexpr std::uint64_t KiB = 1024, MiB = KiB * 1024, GiB = MiB * 1024;
  // Picks the largest unit that divides the count exactly: 2048 gives "2 KiB", 1536 gives "1536
  // bytes".
  if (bytes >= GiB && bytes % GiB == 0) return fmt::format("{} GiB", bytes / GiB);
  if (bytes >= MiB && bytes % MiB == 0) return fmt::format("{} MiB", bytes / MiB);
  if (bytes >= KiB && bytes % KiB == 0) return fmt::format("{} KiB", bytes / KiB);
  return fmt::format("{} bytes", bytes);
}

Outcome<std::optional<Release>> check(const Config& config, const net::Headers& extra_headers) {
  if (config.endpoints.empty()) return std::unexpected(std::string("no update endpoint is configured"));
  std::string last_error;
  for (const auto& templ : config.endpoints) {
    auto r = check_endpoint(config, templ, extra_headers);
    // Any answer, including no update, ends the search. Only failures move on, and the last
    // failure's message is returned when every endpoint fails.
    if (r) {
      if (*r) log()->info("[Updater] Version {} is available", (*r)->version.text());
      else log()->info("[Updater] No update available");
      return r;
    }
    log()->warn("[Updater] Update check failed: {}", r.error());
    last_error = r.error();
  }
  return std::unexpected(last_error);
}

VerifiedPackage::~VerifiedPackage() {
  // A moved-from package holds an empty path and removes nothing; a failed removal is ignored.
  if (file_.empty()) return;
  std::error_code ec;
  fs::remove(file_, ec);
}

Outcome<VerifiedPackage> download(const Config& config, const Release& release, const DownloadEvents& events) {
  // The key and signature are read before the temporary file exists, so a configuration refusal
  // creates no file.
  auto check = PackageCheck::start(config.public_key, release);
  if (!check) return std::unexpected(check.error());
  auto tmp = temporary_file();
  if (!tmp) return std::unexpected(tmp.error());
  auto [fd, path] = *tmp;
  VerifiedPackage file(path);  // removes the file on every failure below
  std::string failure;

  net::HttpRequest req = request_to(config, release.url);
  req.headers = {{"Accept", "application/octet-stream"}};
  req.total_timeout = std::chrono::milliseconds(0);
  req.stall_timeout = config.download_stall_timeout;
  auto on_head = [&](const net::HttpResponse& head) {
    if (!head.is_success()) {
      failure = "Download request failed with status: " + head.status_line();
      return false;
    }
    std::optional<std::uint64_t> length;
    if (auto h = head.header("content-length"); !h.empty()) {
      try {
        // An unparseable Content-Length counts as unknown, and started then receives no length.
        length = std::stoull(h);
      } catch (...) {
      }
    }
    if (length && *length > config.max_package_bytes) {
      failure = fmt::format("the update package is larger than {} ({} bytes announced)",
                            size_text(config.max_package_bytes), *length);
      return false;
    }
    if (events.started) events.started(length);
    return true;
  };
  std::uint64_t received = 0;
  auto on_body = [&](std::string_view chunk, std::int64_t) {
    // The same overflow-free bound as the feed. Bytes reach the disk before the verifier, and
    // progress fires only after both.
    if (chunk.size() > config.max_package_bytes - received) {
      failure = "the update package is larger than " + size_text(config.max_package_bytes);
      return false;
    }
    received += chunk.size();
    if (!write_all(fd, chunk)) {
      failure = fmt::format("could not write the downloaded update: {}", std::strerror(errno));
      return false;
    }
    check->update(chunk);
    if (events.progress) events.progress(chunk.size());
    return true;
  };
  log()->info("[Updater] Downloading {}", release.url);
  auto res = net::send_streaming(req, on_head, on_body);
  // fsync and close run whatever the transfer's outcome. A reason recorded by a callback is
  // reported ahead of send_streaming's answer, which comes ahead of a failed flush.
  const bool flushed = ::fsync(fd) == 0;
  ::close(fd);
  if (!failure.empty()) {
    log()->error("[Updater] Refused the download: {}", failure);
    return std::unexpected(failure);
  }
  if (!res) return std::unexpected(res.error().payload());
  if (!flushed) return std::unexpected(fmt::format("could not write the downloaded update: {}", std::strerror(errno)));
  // finished fires once the bytes are on disk, before the signature and version are checked.
  if (events.finished) events.finished();
  if (auto ok = check->finish(); !ok) {
    log()->error("[Updater] Refused the downloaded update: {}", ok.error());
    return std::unexpected(ok.error());
  }
  log()->info("[Updater] Downloaded and verified version {}", release.version.text());
  // The path moves into the returned value, so the file lasts as long as the caller keeps it.
  return file;
}

}  // namespace updater
