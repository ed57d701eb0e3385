#pragma once
// The model hub as both engines' downloads use it: its addresses, the SHA-256 named by a file's
// pointer text, streaming one file into a temporary file while hashing it, and the claim that keeps
// two downloads of the same file from writing the same temporary file. The texts a page sees are
// each download's own, so transfer failures come back as kinds for the caller to word.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace model_hub {

inline constexpr const char* kModelHubUrlVar = "SAYLOOM_MODEL_HUB_URL";
// The model host of this build: the same origin the pages' content policy lets them connect to.
#ifndef SAYLOOM_MODEL_HOST_ORIGIN
#define SAYLOOM_MODEL_HOST_ORIGIN "https://models.sayloom.com"
#endif
inline constexpr const char* kBuiltInModelHubUrl = SAYLOOM_MODEL_HOST_ORIGIN;

// SAYLOOM_MODEL_HUB_URL when set and not empty, else the built-in address; no trailing "/".
std::string hub_base_url();
// "<base>/<repo>/resolve/main/<file>" and "<base>/<repo>/raw/main/<file>".
std::string hub_file_url(std::string_view repo, std::string_view file);
std::string hub_pointer_url(std::string_view repo, std::string_view file);

// The value of the first line beginning exactly "oid sha256:", trimmed; none without one.
std::optional<std::string> parse_pointer_sha256(std::string_view pointer_text);
// Fetches the pointer text and parses it; none on any failure (send, status, no digest line).
std::optional<std::string> fetch_expected_sha256(const std::string& pointer_url);

// The payload of "model-download-progress", written with its keys in field order.
struct DownloadProgress {
  std::string model;  // the model's display name
  std::uint64_t downloaded_bytes = 0;
  std::uint64_t total_bytes = 0;
  double percentage = 0;
  bool operator==(const DownloadProgress&) const = default;
};
void to_json(nlohmann::ordered_json& j, const DownloadProgress& p);

struct StreamedFile {
  std::uint64_t bytes = 0;
  std::string sha256;  // 64 lower-case hex digits of every byte written
};

struct StreamFailure {
  enum class Kind {
    Transport,  // not sent, no head, or the body broke off: `detail` is the client's text
    Status,     // outside 200..299: `detail` is the status line ("404 Not Found")
    Create,     // the temporary file could not be created: `detail` is the system's text
    Write,      // a chunk (or the final flush) could not be written: the system's text
  };
  Kind kind;
  std::string detail;
};

// Called after each chunk is written: bytes of this file so far, Content-Length (0 when none).
using ChunkProgress = std::function<void(std::uint64_t downloaded, std::uint64_t total)>;
// Called once the response head is a success, before the temporary file is created.
using OnTransferStart = std::function<void()>;

// GETs url into temp_path (created empty, truncating an old one), hashing while writing, and makes
// it durable on disk before returning. No total time limit; a transfer that stalls is given up.
std::expected<StreamedFile, StreamFailure> stream_to_file(const std::string& url,
                                                          const std::filesystem::path& temp_path,
                                                          const OnTransferStart& on_start,
                                                          const ChunkProgress& on_chunk);

// Marks a path as being downloaded for the life of the guard, so a second download of it is
// refused instead of sharing its temporary file.
class DownloadClaim {
public:
  static std::optional<DownloadClaim> acquire(const std::filesystem::path& path);
  DownloadClaim(DownloadClaim&& o) noexcept : path_(std::move(o.path_)) { o.path_.clear(); }
  DownloadClaim(const DownloadClaim&) = delete;
  DownloadClaim& operator=(const DownloadClaim&) = delete;
  DownloadClaim& operator=(DownloadClaim&&) = delete;
  ~DownloadClaim();

private:
  explicit DownloadClaim(std::filesystem::path p) : path_(std::move(p)) {}
  std::filesystem::path path_;
};

}  // namespace model_hub
