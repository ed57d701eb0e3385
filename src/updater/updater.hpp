#pragma once
// The self-update's network side: asking the feed for an offer and downloading the offered
// package into a private temporary file, checked against the update key as it arrives.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/http.hpp"
#include "updater/feed.hpp"

namespace updater {

// Bounds on what a server can make us hold: the feed's decoded body in memory, the package on disk.
inline constexpr std::uint64_t kMaxFeedBytes = std::uint64_t{1} << 20;     // 1 MiB
inline constexpr std::uint64_t kMaxPackageBytes = std::uint64_t{1} << 30;  // 1 GiB

// "1 MiB", "1 GiB", "1500 bytes".
std::string size_text(std::uint64_t bytes);

struct Config {
  std::vector<std::string> endpoints;  // templates, tried in order
  std::string public_key;              // Base64 of the minisign public-key file
  std::string current_version;         // fills {{current_version}}; offers must be newer
  std::string user_agent;
  std::string ca_file;                 // empty: the system's trust store (only tests set one)
  std::chrono::milliseconds check_timeout{30000};
  std::chrono::seconds download_stall_timeout{60};
  std::uint64_t max_feed_bytes = kMaxFeedBytes;        // only tests lower these
  std::uint64_t max_package_bytes = kMaxPackageBytes;
};

// The first endpoint that answers decides: none for 204 or a version that is not newer.
Outcome<std::optional<Release>> check(const Config& config, const net::Headers& extra_headers);

struct DownloadEvents {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::size_t chunk_length)> progress;
  std::function<void()> finished;
};

// A downloaded package whose signature verified; its temporary file goes with it.
class VerifiedPackage {
public:
  explicit VerifiedPackage(std::filesystem::path file) : file_(std::move(file)) {}
  VerifiedPackage(VerifiedPackage&& o) noexcept : file_(std::exchange(o.file_, {})) {}
  VerifiedPackage& operator=(VerifiedPackage&&) = delete;
  VerifiedPackage(const VerifiedPackage&) = delete;
  ~VerifiedPackage();
  const std::filesystem::path& file() const { return file_; }

private:
  std::filesystem::path file_;
};

// Downloads the release's package over https and verifies it; nothing of a package that fails
// the check is kept. A package announced or streamed beyond the bound is refused as it arrives.
Outcome<VerifiedPackage> download(const Config& config, const Release& release, const DownloadEvents& events);

}  // namespace updater
