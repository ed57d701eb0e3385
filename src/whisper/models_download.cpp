/*
 * Downloads one Whisper model file and returns its path as text. download_model_file returns at
 * once when model_path already finds the file. Otherwise it claims the final path so a second
 * download of the same model is refused, streams into a sibling temporary file while emitting
 * progress, and checks the digest when the expected one can be fetched. Last, it renames the
 * temporary file into place. stream_error turns each stream failure kind into a download error.
 */
#include "whisper/models_download.hpp"

#include <filesystem>

#include <fmt/format.h>

#include "logging/logger.hpp"
#include "telemetry/telemetry.hpp"
#include "whisper/models_catalogue.hpp"

namespace whisper::models {

namespace fs = std::filesystem;

namespace {

const logging::Target log{"sayloom_lib::whisper::models"};

AppError stream_error(const model_hub::StreamFailure& f, const std::string& url) {
  using Kind = model_hub::StreamFailure::Kind;
  switch (f.kind) {
    case Kind::Status: return AppError::model_download(fmt::format("HTTP {}: {}", f.detail, url));
    case Kind::Create: return AppError::model_download("Failed to create file: " + f.detail);
    case Kind::Write: return AppError::model_download("Write failed: " + f.detail);
    case Kind::Transport: break;
  }
  // Transport failures carry the detail text alone.
  return AppError::model_download(f.detail);
}

}  // namespace

std::string model_download_url(WhisperModelType m) { return hub_file_url(kWhisperRepo, file_name(m)); }

std::string checksum_mismatch_text(std::string_view name, std::string_view expected, std::string_view actual) {
  // Example: a 64-character digest appears as its first 16 characters followed by "...". substr
  // keeps a shorter digest whole.
  return fmt::format("Checksum mismatch for {}. Expected: {}..., got: {}...", name, expected.substr(0, 16),
                     actual.substr(0, 16));
}

Result<std::string> download_model_file(const shell::AppHandle& app, WhisperModelType m) {
  auto existing = model_path(m);
  if (!existing) return fail(existing.error());
  if (*existing) {
    log()->info("Model already exists: {}", (*existing)->string());
    return path_text(**existing);
  }
  auto dir = models_dir();
  if (!dir) return fail(dir.error());
  const fs::path final_path = *dir / file_name(m);
  fs::path temp_path = final_path;
  // replace_extension swaps only the last ".bin", so "ggml-base.en.bin" becomes
  // "ggml-base.en.bin.tmp". The file stays in the same folder, so the final rename stays on one
  // filesystem.
  temp_path.replace_extension("bin.tmp");
  const std::string url = model_download_url(m);
  const std::string name(display_name(m));

  // The claim lives in this scope, covering the stream, the check and the rename.
  auto claim = model_hub::DownloadClaim::acquire(final_path);
  if (!claim) return fail(AppError::model_download("A download of " + name + " is already in progress"));

  log()->info("Downloading model from: {}", url);
  const std::string session = telemetry::new_session_id();
  auto on_start = [&] { telemetry::send_event(app, session, "model_download", "started", name); };
  auto on_chunk = [&](std::uint64_t downloaded, std::uint64_t total) {
    // An unknown total of zero reports 0 percent instead of dividing by zero; 71 of 142 gives 50.
    const double pct = total == 0 ? 0.0 : static_cast<double>(downloaded) / static_cast<double>(total) * 100.0;
    app.emit("model-download-progress", model_hub::DownloadProgress{name, downloaded, total, pct});
  };
  auto streamed = model_hub::stream_to_file(url, temp_path, on_start, on_chunk);
  if (!streamed) return fail(stream_error(streamed.error(), url));

  log()->info("Fetching expected checksum from HuggingFace...");
  const auto expected = fetch_expected_sha256(hub_pointer_url(kWhisperRepo, file_name(m)));
  // A digest that can't be fetched does not fail the download; the file is then accepted
  // unverified.
  if (!expected) {
    log()->warn("Could not fetch checksum from HuggingFace, skipping verification");
  } else {
    log()->info("Verifying model checksum...");
    // On a mismatch the temporary file is deleted, so no unverified file is left beside the model.
    if (*expected != streamed->sha256) {
      std::error_code ignored;
      fs::remove(temp_path, ignored);
      return fail(AppError::model_download(checksum_mismatch_text(name, *expected, streamed->sha256)));
    }
    log()->info("Checksum verified for {}", name);
  }

  std::error_code ec;
  // On POSIX, rename replaces any file already at final_path.
  fs::rename(temp_path, final_path, ec);
  if (ec) return fail(AppError::model_download("Rename failed: " + AppError::io_message(ec)));

  app.emit("model-download-complete", name);
  log()->info("Model downloaded: {}", final_path.string());
  telemetry::send_event(app, session, "model_download", "completed",
                        fmt::format("{} ({})", name, catalogue(m).size_label));
  return path_text(final_path);
}

}  // namespace whisper::models
