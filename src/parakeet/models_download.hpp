#pragma once
// The Parakeet model download: the three model files from the model hub into the Parakeet model
// folder, one after the other, with one progress total counted across all of them and each file
// checked against the SHA-256 its pointer names before it is moved into place.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/app_error.hpp"
#include "settings/model_kinds.hpp"
#include "net/model_hub.hpp"
#include "shell/shell.hpp"

namespace parakeet::models {

inline constexpr std::string_view kHubRepo = "quillfeather/parakeet-tdt-0.6b-v3-onnx";
inline constexpr std::string_view kTelemetryStep = "parakeet_model_download";

// The payload of "model-download-progress" for `running` bytes written in this run, against the
// fixed expected total; the fraction is capped at 1 so larger files still show 100.
model_hub::DownloadProgress download_progress(std::uint64_t running);
// The target path with its last extension replaced: "vocab.txt" -> "vocab.download.tmp".
std::filesystem::path temp_path_for(const std::filesystem::path& target);
// "Checksum mismatch for {}. Expected {}..., got {}..." with both digests cut to 16 characters.
std::string checksum_mismatch_text(std::string_view file, std::string_view expected, std::string_view actual);

// Fetches all three files (also those already present) unless the model is downloaded. A second
// run while one is under way is refused: the two would otherwise write the same temporary files.
Result<void> download_model_files(const shell::AppHandle& app);
// The argument form the command binds ("modelKind" is parsed, then not used).
Result<void> download_model_files_kind(const shell::AppHandle& app, ParakeetModelKind kind);

}  // namespace parakeet::models
