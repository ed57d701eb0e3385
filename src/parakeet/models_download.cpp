/*
 * Downloads the model files into the model folder, one file at a time. download_model_files
 * returns early when all files are present; otherwise it claims the folder and sends a start
 * telemetry event. It then runs fetch_one on each entry of kModelFiles in order, sharing one
 * running byte count that drives the progress events. Each file is streamed to a temporary
 * sibling, checked against a published SHA-256 when one exists, and only then renamed over its
 * target. The first failure ends the run with no completion event.
 */
#include "parakeet/models_download.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "logging/logger.hpp"
#include "net/model_hub.hpp"
#include "parakeet/models.hpp"
#include "state/app_state.hpp"
#include "telemetry/telemetry.hpp"

namespace parakeet::models {

namespace fs = std::filesystem;

namespace {

const logging::Target log{"sayloom_lib::parakeet::models"};

AppError stream_error(const model_hub::StreamFailure& f, const std::string& url) {
  using Kind = model_hub::StreamFailure::Kind;
  switch (f.kind) {
    // For a Status failure the detail carries the HTTP status. A Transport failure falls through
    // and uses its detail alone as the message.
    case Kind::Status: return AppError::model_download(fmt::format("HTTP {} for {}", f.detail, url));
    case Kind::Create: return AppError::model_download("Failed to create temp file: " + f.detail);
    case Kind::Write: return AppError::model_download("Write failed: " + f.detail);
    case Kind::Transport: break;
  }
  return AppError::model_download(f.detail);
}

// The three identity values are copied together, so an account switch cannot mix two identities.
telemetry::TelemetryContext telemetry_context(state::AppState& st) {
  telemetry::TelemetryContext ctx;
  st.machine_id.with([&](const std::optional<std::string>& machine) {
    st.user_token.with([&](const std::optional<std::string>& token) {
      st.install_id.with([&](const std::optional<std::string>& install) {
        ctx = {machine, token, install, st.install_id_ephemeral.load()};
      });
    });
  });
  return ctx;
}

// One file of the run: fetched, verified where a digest is published, then moved over the target.
// `running` is the run's byte count, carried on from the earlier files.
Result<void> fetch_one(const shell::AppHandle& app, const fs::path& dir, std::string_view file,
                       std::uint64_t& running) {
  const fs::path target = dir / file;
  const fs::path temp = temp_path_for(target);
  const std::string url = model_hub::hub_file_url(kHubRepo, file);
  log()->info("[Parakeet] Fetching {} from {}", file, url);

  const std::uint64_t before = running;
  // file_bytes is this file's cumulative count, so running is rebuilt from before rather than
  // incremented. After the first file, running is 652183999, and 1000 bytes into the second it is
  // 652184999.
  auto on_chunk = [&](std::uint64_t file_bytes, std::uint64_t) {
    running = before + file_bytes;
    app.emit("model-download-progress", download_progress(running));
  };
  auto streamed = model_hub::stream_to_file(url, temp, nullptr, on_chunk);
  if (!streamed) return fail(stream_error(streamed.error(), url));

  // A missing digest only logs a warning. A mismatched digest deletes the temporary file and
  // fails, leaving any existing target untouched.
  const auto expected = model_hub::fetch_expected_sha256(model_hub::hub_pointer_url(kHubRepo, file));
  if (!expected) {
    log()->warn("[Parakeet] No checksum available for {} (small text file or no LFS pointer); skipping verification",
                file);
  } else if (*expected == streamed->sha256) {
    log()->info("[Parakeet] Checksum verified for {}", file);
  } else {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return fail(AppError::model_download(checksum_mismatch_text(file, *expected, streamed->sha256)));
  }

  std::error_code ec;
  // On a rename failure the temporary file is left in place.
  fs::rename(temp, target, ec);
  if (ec) return fail(AppError::model_download("Rename failed: " + AppError::io_message(ec)));
  log()->info("[Parakeet] Saved {}", target.string());
  return {};
}

}  // namespace

model_hub::DownloadProgress download_progress(std::uint64_t running) {
  // The fraction is capped at 1, so files larger than expected still report 100%. For example,
  // running at 335239971 reports 50%.
  const double fraction =
      kExpectedTotalBytes == 0
          ? 0.0
          : std::min(1.0, static_cast<double>(running) / static_cast<double>(kExpectedTotalBytes));
  return {std::string(kDisplayName), running, kExpectedTotalBytes, fraction * 100.0};
}

fs::path temp_path_for(const fs::path& target) {
  fs::path temp = target;
  // "vocab.txt" maps to "vocab.download.tmp", and "encoder-model.int8.onnx" maps to
  // "encoder-model.int8.download.tmp"; only the last extension is replaced.
  temp.replace_extension("download.tmp");
  return temp;
}

std::string checksum_mismatch_text(std::string_view file, std::string_view expected, std::string_view actual) {
  // Only the first 16 characters of each digest appear, and a shorter string appears whole.
  return fmt::format("Checksum mismatch for {}. Expected {}..., got {}...", file, expected.substr(0, 16),
                     actual.substr(0, 16));
}

Result<void> download_model_files(const shell::AppHandle& app) {
  // The early exit still emits the completion event, but it sends no telemetry.
  if (is_downloaded()) {
    log()->info("[Parakeet] Model already downloaded: {}", kDisplayName);
    app.emit("model-download-complete", std::string(kDisplayName));
    return {};
  }
  auto dir = model_dir();
  if (!dir) return fail(dir.error());

  // The whole folder is claimed: a run writes all three temporary files in it.
  auto claim = model_hub::DownloadClaim::acquire(*dir);
  // A second run at the same time fails here instead of writing the same temporary files.
  if (!claim)
    return fail(AppError::model_download(fmt::format("A download of {} is already in progress", kDisplayName)));

  const telemetry::TelemetryContext ctx = telemetry_context(app.state());
  const std::string session = telemetry::new_session_id();
  telemetry::send_event(*app.runtime, session, std::string(kTelemetryStep), "started", std::string(kModelId), ctx);

  std::uint64_t running = 0;
  // A failure leaves earlier files saved. is_downloaded is then false, and the next run fetches
  // all three files again from a running count of 0.
  for (const ModelFile& f : kModelFiles)
    if (auto r = fetch_one(app, *dir, f.name, running); !r) return r;

  app.emit("model-download-complete", std::string(kDisplayName));
  telemetry::send_event(*app.runtime, session, std::string(kTelemetryStep), "completed", std::string(kModelId), ctx);
  return {};
}

Result<void> download_model_files_kind(const shell::AppHandle& app, ParakeetModelKind) {
  return download_model_files(app);
}

}  // namespace parakeet::models
