/*
 * Converts model and engine enums to and from their stored names and gives Whisper models their
 * display names. The Whisper tables are indexed by the enumerator's value, so their order must
 * match the enum's declaration order.
 */
#include "settings/model_kinds.hpp"

namespace {
constexpr std::array<std::string_view, 11> kWhisperNames = {"Tiny",   "TinyEn",   "Base",    "BaseEn",
                                                            "Small",  "SmallEn",  "Medium",  "MediumEn",
                                                            "LargeV2", "LargeV3", "LargeV3Turbo"};
}

// Casting the enum to an index into kWhisperNames; a value outside the eleven enumerators would
// read past the array.
std::string_view name_of(WhisperModelType m) { return kWhisperNames[static_cast<std::size_t>(m)]; }
std::string_view name_of(AsrEngineKind k) { return k == AsrEngineKind::Whisper ? "Whisper" : "Parakeet"; }
// There is only one Parakeet variant, so the argument is unused.
std::string_view name_of(ParakeetModelKind) { return "TdtV3Int8"; }

// An exact, case-sensitive match; the matching index is cast back to the enumerator, for example
// "BaseEn" at index 3 gives BaseEn.
std::optional<WhisperModelType> whisper_model_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kWhisperNames.size(); ++i)
    if (kWhisperNames[i] == name) return static_cast<WhisperModelType>(i);
  return std::nullopt;
}
std::optional<AsrEngineKind> asr_engine_from_name(std::string_view name) {
  if (name == "Whisper") return AsrEngineKind::Whisper;
  if (name == "Parakeet") return AsrEngineKind::Parakeet;
  return std::nullopt;
}
std::optional<ParakeetModelKind> parakeet_model_from_name(std::string_view name) {
  if (name == "TdtV3Int8") return ParakeetModelKind::TdtV3Int8;
  return std::nullopt;
}

std::string_view expected_names(WhisperModelType) {
  return "one of `Tiny`, `TinyEn`, `Base`, `BaseEn`, `Small`, `SmallEn`, `Medium`, `MediumEn`, `LargeV2`, "
         "`LargeV3`, `LargeV3Turbo`";
}
std::string_view expected_names(AsrEngineKind) { return "`Whisper` or `Parakeet`"; }
std::string_view expected_names(ParakeetModelKind) { return "`TdtV3Int8`"; }

// Exactly the four "En" models; LargeV2, LargeV3 and LargeV3Turbo count as multilingual.
bool is_english_only(WhisperModelType m) {
  return m == WhisperModelType::TinyEn || m == WhisperModelType::BaseEn || m == WhisperModelType::SmallEn ||
         m == WhisperModelType::MediumEn;
}

// Same index order as the enum, so "Tiny Multilingual" is Tiny and "Large v3 Turbo" is
// LargeV3Turbo.
std::string_view display_name(WhisperModelType m) {
  static constexpr std::array<std::string_view, 11> names = {
      "Tiny Multilingual",   "Tiny English",  "Base Multilingual", "Base English", "Small Multilingual",
      "Small English",       "Medium Multilingual", "Medium English", "Large v2", "Large v3", "Large v3 Turbo"};
  return names[static_cast<std::size_t>(m)];
}
