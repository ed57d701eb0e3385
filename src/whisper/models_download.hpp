#pragma once
// Model files from the model hub: streamed into a temporary file beside the final one while being
// hashed, checked against the SHA-256 of the hub's pointer text when it can be fetched, then
// renamed into place. Shared by the Whisper download and the Parakeet one.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_error.hpp"
#include "settings/model_kinds.hpp"
#include "shell/shell.hpp"

namespace whisper::models {

inline constexpr const char* kModelHubUrlVar = "SAYLOOM_MODEL_HUB_URL";
inline constexpr const char* kBuiltInModelHubUrl = "https://huggingface.co";
inline constexpr const char* kWhisperRepo = "larkspur/whisper.cpp";

// SAYLOOM_MODEL_HUB_URL when set and not empty, else the built-in address; no trailing "/".
std::string hub_base_url();
// "<base>/<repo>/resolve/main/<file>" and "<base>/<repo>/raw/main/<file>".
std::string hub_file_url(std::string_view repo, std::string_view file);
std::string hub_pointer_url(std::string_view repo, std::string_view file);
std::string model_download_url(WhisperModelType m);

// The value of the first line beginning exactly "oid sha256:", trimmed; none without one.
std::optional<std::string> parse_pointer_sha256(std::string_view pointer_text);
// Fetches the pointer text and parses it; none on any failure.
std::optional<std::string> fetch_expected_sha256(const std::string& pointer_url);
// "Checksum mismatch for {}. Expected: {}..., got: {}..." with both digests cut to 16 characters.
std::string checksum_mismatch_text(std::string_view name, std::string_view expected, std::string_view actual);

struct StreamedFile {
  std::uint64_t bytes = 0;
  std::string sha256;  // 64 lower-case hex digits of every byte written
};

// Called after each chunk is written: bytes so far, Content-Length (0 when none).
using ChunkProgress = std::function<void(std::uint64_t downloaded, std::uint64_t total)>;
// Called once the response head is a success, before the temporary file is created.
using OnTransferStart = std::function<void()>;

// GETs url into temp_path (created empty, truncating an old one), hashing while writing, and makes
// it durable before returning. Errors are AppError::ModelDownload with the texts of the download.
Result<StreamedFile> stream_to_file(const std::string& url, const std::filesystem::path& temp_path,
                                    const OnTransferStart& on_start, const ChunkProgress& on_chunk);

// Marks a file as being downloaded for the life of the guard, so a second download of the same
// file is refused instead of sharing its temporary file.
class DownloadClaim {
public:
  static std::optional<DownloadClaim> acquire(const std::filesystem::path& final_path);
  DownloadClaim(DownloadClaim&& o) noexcept : path_(std::move(o.path_)) { o.path_.clear(); }
  DownloadClaim(const DownloadClaim&) = delete;
  ~DownloadClaim();

private:
  explicit DownloadClaim(std::filesystem::path p) : path_(std::move(p)) {}
  std::filesystem::path path_;
};

// The body of the command "download_model": the model file's path.
Result<std::string> download_model_file(const shell::AppHandle& app, WhisperModelType m);

}  // namespace whisper::models
