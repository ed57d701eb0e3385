/*
 * Holds the fixed data for the eleven Whisper models and works out where each model file lives on
 * disk. model_path looks first in the local models folder, which models_dir creates on each call,
 * then in the roaming legacy folder. build_model_infos joins the catalogue, the engine and
 * selection settings and that lookup into the rows the pages show. delete_model uses the same
 * lookup to unlink a file, and path_text turns a found path into UTF-8 text for state.
 */
#include "whisper/models_catalogue.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>

#include "json/written_form.hpp"
#include "logging/logger.hpp"
#include "platform/app_dirs.hpp"

namespace whisper::models {

namespace fs = std::filesystem;

namespace {

const logging::Target log{"sayloom_lib::whisper::models"};

// Indexed by the enumeration's numeric order.
constexpr std::array<CatalogueEntry, 11> kCatalogue = {{
    {"Tiny Multilingual", "ggml-tiny.bin", "75 MB", 5, 2},
    {"Tiny English", "ggml-tiny.en.bin", "75 MB", 5, 2},
    {"Base Multilingual", "ggml-base.bin", "142 MB", 4, 3},
    {"Base English", "ggml-base.en.bin", "142 MB", 4, 3},
    {"Small Multilingual", "ggml-small.bin", "466 MB", 3, 4},
    {"Small English", "ggml-small.en.bin", "466 MB", 3, 4},
    {"Medium Multilingual", "ggml-medium.bin", "1.5 GB", 2, 5},
    {"Medium English", "ggml-medium.en.bin", "1.5 GB", 2, 5},
    {"Large v2", "ggml-large-v2.bin", "3.1 GB", 1, 5},
    {"Large v3", "ggml-large-v3.bin", "3.1 GB", 1, 5},
    {"Large v3 Turbo", "ggml-large-v3-turbo.bin", "1.6 GB", 2, 5},
}};

// Present: an entry whose metadata can be read, links followed.
bool present(const fs::path& p) {
  // The error-code overload never throws; a failed lookup yields a status for which exists is
  // false, so an unreadable or dangling entry simply reads as absent.
  std::error_code ec;
  return fs::exists(fs::status(p, ec));
}

}  // namespace

// The enumerator's numeric value is the array index, so it must lie in 0 to 10 and follow the row
// order of kCatalogue.
const CatalogueEntry& catalogue(WhisperModelType m) { return kCatalogue[static_cast<std::size_t>(m)]; }
std::string_view file_name(WhisperModelType m) { return catalogue(m).file_name; }

void to_json(nlohmann::ordered_json& j, const ModelInfo& m) {
  // ordered_json keeps the keys in exactly this order in the output.
  j = nlohmann::ordered_json{{"model_type", name_of(m.model_type)},
                             {"display_name", m.display_name},
                             {"file_name", m.file_name},
                             {"size_label", m.size_label},
                             {"speed_rating", m.speed_rating},
                             {"accuracy_rating", m.accuracy_rating},
                             {"english_only", m.english_only},
                             {"downloaded", m.downloaded},
                             {"active", m.active},
                             {"file_size", json_write::or_null(m.file_size)}};
}

// Walks the path's bytes, keeping each well-formed UTF-8 sequence and replacing any other lead
// byte with the three-byte replacement sequence. Example: bytes 0x41 0xC3 0x28 give "A", then a
// replacement because 0x28 is not a continuation byte, then "(".
std::string path_text(const fs::path& p) {
  std::string s = p.string();
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // Sequence length comes from the lead byte's high bits: 0xxxxxxx gives 1, 110xxxxx gives 2,
    // 1110xxxx gives 3, 11110xxx gives 4. A continuation byte, or 0xF8 and above, gives 0, which
    // means invalid.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A sequence cut short by the end of the string counts as invalid.
    bool ok = n > 0 && i + n <= s.size();
    // Every byte after the lead must have the form 10xxxxxx.
    for (std::size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(s[i + k]) >> 6) == 2;
    if (ok) {
      out.append(s, i, n);
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      // Only the bad lead byte is skipped, so the bytes after it are examined again on their own,
      // and each stray continuation byte gets its own replacement.
      ++i;
    }
  }
  return out;
}

Result<fs::path> models_dir() {
  auto root = platform::local_data_root();
  if (!root) return fail(AppError::io("Could not find local app data directory"));
  fs::path dir = *root / platform::kAppIdentifier / "models";
  std::error_code ec;
  // create_directories does nothing when the folder already exists; any error, such as a file in
  // the way, becomes an I/O failure.
  fs::create_directories(dir, ec);
  if (ec) return fail(AppError::io(ec));
  return dir;
}

std::optional<fs::path> legacy_models_dir() {
  auto root = platform::roaming_data_root();
  if (!root) return std::nullopt;
  return *root / platform::kAppIdentifier / "models";
}

// Only models_dir can make this fail; a missing roaming root or legacy file just falls through to
// the empty result. When a file is in both folders, the local one is returned.
Result<std::optional<fs::path>> model_path(WhisperModelType m) {
  auto dir = models_dir();
  if (!dir) return fail(dir.error());
  fs::path local = *dir / file_name(m);
  if (present(local)) return std::optional<fs::path>(local);
  if (auto legacy = legacy_models_dir()) {
    fs::path old = *legacy / file_name(m);
    if (present(old)) {
      log()->info("[Models] Found model at legacy path: {}", old.string());
      return std::optional<fs::path>(old);
    }
  }
  return std::optional<fs::path>();
}

std::vector<ModelInfo> build_model_infos(AsrEngineKind engine, WhisperModelType selected) {
  std::vector<ModelInfo> out;
  for (WhisperModelType m : kWhisperListingOrder) {
    const CatalogueEntry& c = catalogue(m);
    // downloaded starts false. active is true only for the selected model while Whisper is the
    // chosen engine, so under Parakeet no row is active.
    ModelInfo info{m,
                   std::string(c.display_name),
                   std::string(c.file_name),
                   std::string(c.size_label),
                   c.speed_rating,
                   c.accuracy_rating,
                   is_english_only(m),
                   false,
                   engine == AsrEngineKind::Whisper && m == selected,
                   std::nullopt};
    // A lookup error counts as not downloaded. A file found only in the legacy folder still counts
    // as downloaded.
    if (auto found = model_path(m); found && *found) {
      info.downloaded = true;
      std::error_code ec;
      const auto size = fs::file_size(**found, ec);
      // file_size stays empty when the size can't be read, for instance when the found entry is a
      // folder.
      if (!ec) info.file_size = size;
    }
    out.push_back(std::move(info));
  }
  return out;
}

std::vector<ModelInfo> get_available_models(const shell::AppHandle& app) {
  // Both settings are read in one call, so the engine and the selection come from the same moment.
  auto [engine, selected] = app.state().settings.with(
      [](const settings::AppSettings& s) { return std::pair{s.asr_engine, s.selected_model}; });
  return build_model_infos(engine, selected);
}

Result<void> delete_model(const shell::AppHandle& app, WhisperModelType m) {
  const WhisperModelType selected = app.state().settings.with([](const settings::AppSettings& s) { return s.selected_model; });
  // The selected model is refused whatever the engine, so it can't be deleted even while Parakeet
  // is in use.
  if (m == selected)
    return fail(AppError::model_download("Cannot delete the active model. Switch to a different model first."));
  auto found = model_path(m);
  if (!found) return fail(found.error());
  // A model in neither folder gives model_not_loaded. When only the legacy copy exists, that copy
  // is the one deleted.
  if (!*found) return fail(AppError::model_not_loaded());
  // unlink, not remove: a folder bearing the model's name is refused rather than deleted.
  if (::unlink((*found)->c_str()) != 0) return fail(AppError::io(std::error_code(errno, std::system_category())));
  log()->info("[Models] Deleted model: {} at {}", display_name(m), (*found)->string());
  return {};
}

}  // namespace whisper::models
