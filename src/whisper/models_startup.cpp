/*
 * Runs the start-up model steps in a fixed order. Legacy model files move into the models folder
 * first. auto_load_model then sets AppState.model_path from the persisted model or the first
 * downloaded one, so the Whisper preload that follows sees that path. Migration failures are
 * reported only when no model file is left in the models folder. The Parakeet preload starts only
 * when Parakeet is the chosen engine.
 */
#include "whisper/models_startup.hpp"

#include <filesystem>

#include <fmt/format.h>

#include "logging/logger.hpp"
#include "parakeet/models_preload.hpp"
#include "whisper/models_catalogue.hpp"
#include "whisper/models_preload.hpp"

namespace whisper::models {

namespace fs = std::filesystem;

namespace {
const logging::Target log{"sayloom_lib::whisper::models"};
bool present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::status(p, ec));
}
// Same folder when the normalised absolute paths match component by component.
bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // weakly_canonical resolves links in the existing part and lexically_normal folds dot segments,
  // so /a/b/../c and /a/c compare equal.
  auto na = fs::weakly_canonical(fs::absolute(a, ec), ec).lexically_normal();
  auto nb = fs::weakly_canonical(fs::absolute(b, ec), ec).lexically_normal();
  return std::equal(na.begin(), na.end(), nb.begin(), nb.end());
}
}  // namespace

MigrationCounts migrate_legacy_models() {
  auto legacy = legacy_models_dir();
  if (!legacy || !present(*legacy)) {
    log()->info("[Migration] No legacy models directory found, skipping migration");
    return {};
  }
  auto local = models_dir();
  if (!local) {
    log()->error("[Migration] Cannot access local models dir: {}", local.error().display());
    return {};
  }
  // One folder reached two ways: nothing to move, and both counts stay zero.
  if (same_folder(*legacy, *local)) return {};

  MigrationCounts counts;
  for (WhisperModelType m : kWhisperListingOrder) {
    const fs::path src = *legacy / file_name(m);
    const fs::path dst = *local / file_name(m);
    const auto name = display_name(m);
    if (!present(src)) continue;
    // An existing local copy is kept and the legacy file is left in place; neither count changes.
    if (present(dst)) {
      log()->info("[Migration] {} already in local dir, skipping", name);
      continue;
    }
    log()->info("[Migration] Moving {} from {} to {}", name, src.string(), dst.string());
    std::error_code ec;
    // Rename is tried first; across filesystems it fails, and the copy below runs instead.
    fs::rename(src, dst, ec);
    if (!ec) {
      log()->info("[Migration] Renamed {} successfully", name);
      ++counts.migrated;
      continue;
    }
    ec.clear();
    // When the copy fails, the partial destination is removed so model_path never finds a
    // half-copied model as downloaded.
    fs::copy_file(src, dst, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      log()->warn("[Migration] Failed to migrate {}: {}", name, AppError::io_message(ec));
      std::error_code ignored;
      fs::remove(dst, ignored);
      ++counts.failed;
      continue;
    }
    std::error_code rm;
    fs::remove(src, rm);
    // A legacy file that can't be removed still counts as migrated, because the local copy exists
    // and model_path prefers it.
    if (rm) log()->warn("[Migration] Copied {} but failed to remove legacy file: {}", name, AppError::io_message(rm));
    log()->info("[Migration] Copied {} successfully", name);
    ++counts.migrated;
  }
  log()->info("[Migration] Complete: {} migrated, {} failed", counts.migrated, counts.failed);
  return counts;
}

void auto_load_model(const shell::AppHandle& app) {
  auto& st = app.state();
  log()->info("[Models] Checking for downloaded models to auto-load...");
  const WhisperModelType persisted = st.settings.with([](const settings::AppSettings& s) { return s.selected_model; });
  auto found = model_path(persisted);
  // The persisted model is used wherever it is found, legacy folder included, and the setting is
  // left unchanged.
  if (found && *found) {
    st.model_path.set(path_text(**found));
    log()->info("[Models] Loaded persisted model: {} from {}", display_name(persisted), (*found)->string());
    return;
  }
  if (found) log()->info("[Models] Persisted model {} not found on disk, falling back to auto-detect", display_name(persisted));
  else log()->warn("[Models] Error checking persisted model: {}", found.error().display());

  // Fallback takes the first downloaded model in listing order and writes it into the setting in
  // memory only; a lookup error for one model is logged and skipped.
  for (WhisperModelType m : kWhisperListingOrder) {
    auto p = model_path(m);
    if (!p) {
      log()->warn("[Models] Error checking model {}: {}", display_name(m), p.error().display());
      continue;
    }
    if (!*p) continue;
    st.settings.with([&](settings::AppSettings& s) { s.selected_model = m; });
    st.model_path.set(path_text(**p));
    log()->info("[Models] Auto-loaded model: {} from {}", display_name(m), (*p)->string());
    return;
  }
  log()->info("[Models] No downloaded models found");
}

// A models folder that can't be made counts as no model.
bool any_model_downloaded() {
  auto dir = models_dir();
  if (!dir) return false;
  for (WhisperModelType m : kWhisperListingOrder)
    if (present(*dir / file_name(m))) return true;
  return false;
}

void prepare_models_at_startup(const shell::AppHandle& app) {
  auto setup_log = logging::get("sayloom_lib");
  const MigrationCounts counts = migrate_legacy_models();
  if (counts.migrated > 0) setup_log->info("[Setup] Migrated {} model(s) from legacy path", counts.migrated);
  auto_load_model(app);
  // Checked only after auto_load_model and only when some file failed to move; a file still in the
  // legacy folder is not counted here.
  if (counts.failed > 0 && !any_model_downloaded())
    app.emit("model-migration-failed",
             fmt::format("Failed to migrate {} model(s) from the old location. Please re-download a model.",
                         counts.failed));
  // Called unconditionally; preload_engine itself skips when no model path was set.
  preload_engine(app);
  const AsrEngineKind engine = app.state().settings.with([](const settings::AppSettings& s) { return s.asr_engine; });
  if (engine == AsrEngineKind::Parakeet) parakeet::models::preload_engine(app);
}

}  // namespace whisper::models
