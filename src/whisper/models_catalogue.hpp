#pragma once
// The eleven Whisper models: fixed catalogue data, where their files live, how a file is found,
// the list the pages show and deletion.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_error.hpp"
#include "settings/model_kinds.hpp"
#include "shell/shell.hpp"

namespace whisper::models {

struct CatalogueEntry {
  std::string_view display_name;
  std::string_view file_name;
  std::string_view size_label;
  std::uint8_t speed_rating;
  std::uint8_t accuracy_rating;
};

const CatalogueEntry& catalogue(WhisperModelType m);
// The display name is the global display_name(WhisperModelType) of settings/model_kinds.hpp.
std::string_view file_name(WhisperModelType m);

struct ModelInfo {
  WhisperModelType model_type;
  std::string display_name;
  std::string file_name;
  std::string size_label;
  std::uint8_t speed_rating;
  std::uint8_t accuracy_rating;
  bool english_only;
  bool downloaded;
  bool active;
  std::optional<std::uint64_t> file_size;
  bool operator==(const ModelInfo&) const = default;
};
void to_json(nlohmann::ordered_json& j, const ModelInfo& m);

// "<local data>/com.sayloom.app/models", created with its parents on every call.
Result<std::filesystem::path> models_dir();
// "<roaming>/com.sayloom.app/models"; neither created nor checked.
std::optional<std::filesystem::path> legacy_models_dir();
// The model's file in the models folder, else in the legacy folder; none when in neither.
Result<std::optional<std::filesystem::path>> model_path(WhisperModelType m);

// The list from the two settings and the disk, in the listing order.
std::vector<ModelInfo> build_model_infos(AsrEngineKind engine, WhisperModelType selected);
// Command "get_available_models".
std::vector<ModelInfo> get_available_models(const shell::AppHandle& app);
// Command "delete_model".
Result<void> delete_model(const shell::AppHandle& app, WhisperModelType m);

// A path as text for AppState.model_path (invalid UTF-8 replaced).
std::string path_text(const std::filesystem::path& p);

}  // namespace whisper::models
