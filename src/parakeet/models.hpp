#pragma once
// The Parakeet model's files and catalogue entry, and the choice between the two speech engines.
#include <array>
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

namespace parakeet::models {

inline constexpr std::string_view kDisplayName = "Parakeet TDT 0.6B v3";
inline constexpr std::string_view kSizeLabel = "670 MB";
inline constexpr std::string_view kModelId = "parakeet-tdt-0.6b-v3-int8";
inline constexpr std::string_view kFolderName = "parakeet-tdt-0.6b-v3";

struct ModelFile {
  std::string_view name;
  std::uint64_t expected_size;
};
// In the order of every walk over them.
inline constexpr std::array<ModelFile, 3> kModelFiles = {{
    {"encoder-model.int8.onnx", 652183999},
    {"decoder_joint-model.int8.onnx", 18202004},
    {"vocab.txt", 93939},
}};
inline constexpr std::uint64_t kExpectedTotalBytes = 670479942;

struct ModelAvailability {
  bool available = true;
  std::optional<std::string> reason;
  bool operator==(const ModelAvailability&) const = default;
};

struct ParakeetModelInfo {
  ParakeetModelKind model_kind = ParakeetModelKind::TdtV3Int8;
  std::string display_name;
  std::string size_label;
  std::string model_id;
  bool downloaded = false;
  bool active = false;
  std::optional<std::uint64_t> on_disk_bytes;
  ModelAvailability availability;
  bool operator==(const ParakeetModelInfo&) const = default;
};
void to_json(nlohmann::ordered_json& j, const ModelAvailability& a);
void to_json(nlohmann::ordered_json& j, const ParakeetModelInfo& m);

// "<models folder>/parakeet-tdt-0.6b-v3", both levels created on every call.
Result<std::filesystem::path> model_dir();
// All three files present and non-empty.
bool is_downloaded();
// Sum of the lengths of the files present; none when no file is present.
std::optional<std::uint64_t> on_disk_bytes();

// Command "get_available_parakeet_models": exactly one entry.
std::vector<ParakeetModelInfo> get_available_parakeet_models(const shell::AppHandle& app);
// Command "delete_parakeet_model": refused while the Parakeet engine is chosen.
Result<void> delete_parakeet_model(const shell::AppHandle& app);
// The argument form the dispatcher binds ("modelKind" is parsed, then not used).
Result<void> delete_parakeet_model_kind(const shell::AppHandle& app, ParakeetModelKind kind);

// Commands "get_asr_engine" and "set_asr_engine". Setting empties both engine slots and advances
// the engine generation, even when the engine was already chosen.
AsrEngineKind get_asr_engine(const shell::AppHandle& app);
void set_asr_engine(const shell::AppHandle& app, AsrEngineKind kind);

}  // namespace parakeet::models
