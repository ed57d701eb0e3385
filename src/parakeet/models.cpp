/*
 * Manages the model files on disk and the choice of speech engine. model_dir derives and creates
 * the folder, and is_downloaded and on_disk_bytes inspect the files listed in kModelFiles; the
 * catalogue and delete commands build on these. The chosen engine lives in the shared settings and
 * is read or changed through settings.with. Changing it also empties both engine slots.
 */
#include "parakeet/models.hpp"

#include <unistd.h>

#include <cerrno>

#include "json/written_form.hpp"
#include "logging/logger.hpp"
#include "settings_store/settings_store.hpp"
#include "whisper/models_catalogue.hpp"

namespace parakeet::models {

namespace fs = std::filesystem;

namespace {
const logging::Target log{"sayloom_lib::parakeet::models"};
}  // namespace

void to_json(nlohmann::ordered_json& j, const ModelAvailability& a) {
  // A missing reason is written as JSON null, and the keys keep this order because the object is
  // ordered_json.
  j = nlohmann::ordered_json{{"available", a.available}, {"reason", json_write::or_null(a.reason)}};
}

void to_json(nlohmann::ordered_json& j, const ParakeetModelInfo& m) {
  j = nlohmann::ordered_json{{"model_kind", name_of(m.model_kind)},
                             {"display_name", m.display_name},
                             {"size_label", m.size_label},
                             {"model_id", m.model_id},
                             {"downloaded", m.downloaded},
                             {"active", m.active},
                             {"on_disk_bytes", json_write::or_null(m.on_disk_bytes)},
                             {"availability", m.availability}};
}

Result<fs::path> model_dir() {
  auto models = whisper::models::models_dir();
  if (!models) return fail(models.error());
  fs::path dir = *models / kFolderName;
  std::error_code ec;
  // The folder is created on every call, so even read-only checks such as is_downloaded create it.
  // A failure to create it becomes an I/O error.
  fs::create_directories(dir, ec);
  if (ec) return fail(AppError::io(ec));
  return dir;
}

bool is_downloaded() {
  auto dir = model_dir();
  if (!dir) return false;
  for (const ModelFile& f : kModelFiles) {
    std::error_code ec;
    const fs::path p = *dir / f.name;
    // Only presence and a nonzero length count here; the sizes listed in kModelFiles play no part.
    if (!fs::exists(fs::status(p, ec))) return false;
    const auto size = fs::file_size(p, ec);
    if (ec || size == 0) return false;
  }
  return true;
}

std::optional<std::uint64_t> on_disk_bytes() {
  auto dir = model_dir();
  if (!dir) return std::nullopt;
  std::optional<std::uint64_t> total;
  for (const ModelFile& f : kModelFiles) {
    std::error_code ec;
    const auto size = fs::file_size(*dir / f.name, ec);
    // Missing or unreadable files are skipped. total stays empty until the first file is measured,
    // so no files gives nothing, while one empty file gives 0.
    if (ec) continue;
    total = total.value_or(0) + size;
  }
  return total;
}

std::vector<ParakeetModelInfo> get_available_parakeet_models(const shell::AppHandle& app) {
  const AsrEngineKind engine = app.state().settings.with([](const settings::AppSettings& s) { return s.asr_engine; });
  ParakeetModelInfo info;
  info.display_name = kDisplayName;
  info.size_label = kSizeLabel;
  info.model_id = kModelId;
  info.downloaded = is_downloaded();
  info.on_disk_bytes = on_disk_bytes();
  // active comes only from the settings, whether or not the files are downloaded.
  info.active = engine == AsrEngineKind::Parakeet;
  return {info};
}

Result<void> delete_parakeet_model(const shell::AppHandle& app) {
  const AsrEngineKind engine = app.state().settings.with([](const settings::AppSettings& s) { return s.asr_engine; });
  // The refusal comes before any file is touched.
  if (engine == AsrEngineKind::Parakeet)
    return fail(AppError::model_download("Cannot delete the active Parakeet model. Switch engine first."));
  auto dir = model_dir();
  if (!dir) return fail(dir.error());
  for (const ModelFile& f : kModelFiles) {
    const fs::path p = *dir / f.name;
    std::error_code ec;
    // Missing files are skipped, so a second delete still succeeds. The first unlink failure stops
    // the loop, and any files already removed stay removed.
    if (!fs::exists(fs::status(p, ec))) continue;
    if (::unlink(p.c_str()) != 0) return fail(AppError::io(std::error_code(errno, std::system_category())));
    log()->info("[Parakeet] Deleted {}", p.string());
  }
  return {};
}

Result<void> delete_parakeet_model_kind(const shell::AppHandle& app, ParakeetModelKind) {
  return delete_parakeet_model(app);
}

AsrEngineKind get_asr_engine(const shell::AppHandle& app) {
  return app.state().settings.with([](const settings::AppSettings& s) { return s.asr_engine; });
}

void set_asr_engine(const shell::AppHandle& app, AsrEngineKind kind) {
  auto& st = app.state();
  st.settings.with([&](settings::AppSettings& s) { s.asr_engine = kind; });
  // The order is: settings changed, generation advanced, both engine slots emptied, settings
  // saved. This runs even when the kind is already the chosen one.
  st.engine_generation.fetch_add(1);
  st.whisper_engine.take().reset();
  st.parakeet_engine.take().reset();
  settings::save_after_model_change(app);
  log()->info("[Parakeet] Active ASR engine set to {} (caches cleared)", name_of(kind));
}

}  // namespace parakeet::models
