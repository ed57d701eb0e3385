#pragma once
// The model and engine choices as they are stored in the settings and passed by the pages.
#include <array>
#include <optional>
#include <string_view>

enum class WhisperModelType { Tiny, TinyEn, Base, BaseEn, Small, SmallEn, Medium, MediumEn, LargeV2, LargeV3, LargeV3Turbo };
enum class AsrEngineKind { Whisper, Parakeet };
enum class ParakeetModelKind { TdtV3Int8 };

inline constexpr std::array<WhisperModelType, 11> kAllWhisperModels = {
    WhisperModelType::Tiny,   WhisperModelType::TinyEn,  WhisperModelType::Base,    WhisperModelType::BaseEn,
    WhisperModelType::Small,  WhisperModelType::SmallEn, WhisperModelType::Medium,  WhisperModelType::MediumEn,
    WhisperModelType::LargeV2, WhisperModelType::LargeV3, WhisperModelType::LargeV3Turbo};

// The order used whenever all Whisper models are walked: each English-only model before its twin.
inline constexpr std::array<WhisperModelType, 11> kWhisperListingOrder = {
    WhisperModelType::TinyEn,  WhisperModelType::Tiny,    WhisperModelType::BaseEn,  WhisperModelType::Base,
    WhisperModelType::SmallEn, WhisperModelType::Small,   WhisperModelType::MediumEn, WhisperModelType::Medium,
    WhisperModelType::LargeV2, WhisperModelType::LargeV3, WhisperModelType::LargeV3Turbo};

std::string_view name_of(WhisperModelType m);
std::string_view name_of(AsrEngineKind k);
std::string_view name_of(ParakeetModelKind k);

std::optional<WhisperModelType> whisper_model_from_name(std::string_view name);
std::optional<AsrEngineKind> asr_engine_from_name(std::string_view name);
std::optional<ParakeetModelKind> parakeet_model_from_name(std::string_view name);

// The text listing the allowed names, as the reader's "unknown variant" message shows it.
std::string_view expected_names(WhisperModelType);
std::string_view expected_names(AsrEngineKind);
std::string_view expected_names(ParakeetModelKind);

bool is_english_only(WhisperModelType m);

// "Tiny English", "Large v3 Turbo", …
std::string_view display_name(WhisperModelType m);
inline constexpr std::string_view kParakeetDisplayName = "Parakeet TDT 0.6B v3";
