#pragma once
// Readers of the pages' command arguments of the settings types, with the same message forms as the
// settings reader and no position: an enumeration as its name or as a one-entry map {name: null},
// a replacement as {"from", "to"} or as [from, to].
#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "settings/app_settings.hpp"

namespace settings {

std::expected<WhisperModelType, std::string> read_whisper_model_arg(const nlohmann::json& v);
std::expected<AsrEngineKind, std::string> read_asr_engine_arg(const nlohmann::json& v);
std::expected<ParakeetModelKind, std::string> read_parakeet_model_arg(const nlohmann::json& v);
std::expected<DictionaryReplacement, std::string> read_replacement_arg(const nlohmann::json& v);
std::expected<std::vector<DictionaryReplacement>, std::string> read_replacements_arg(const nlohmann::json& v);

}  // namespace settings
