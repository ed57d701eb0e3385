#pragma once
// Everything the user can set, plus the two values GPU crash recovery keeps across runs.
// Fields are in declaration order, which is also the key order of the settings file.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "settings/model_kinds.hpp"

namespace settings {

struct CustomMode {
  std::string id;
  std::string name;
  std::string system_prompt;
  bool operator==(const CustomMode&) const = default;
};

struct DictionaryReplacement {
  std::string from;
  std::string to;
  bool operator==(const DictionaryReplacement&) const = default;
};

std::string default_language();
std::string default_none();
std::string default_pill_idle_style();
std::vector<std::string> default_recent_languages();

struct AppSettings {
  WhisperModelType selected_model = WhisperModelType::TinyEn;
  std::optional<std::string> selected_device;
  std::string hotkey = "Ctrl+Shift+Space";
  std::string recording_mode = "toggle";
  bool auto_paste = true;
  std::string active_provider = default_none();
  std::string active_processing_mode = default_none();
  bool use_gpu = true;
  AsrEngineKind asr_engine = AsrEngineKind::Whisper;
  ParakeetModelKind parakeet_model = ParakeetModelKind::TdtV3Int8;
  bool parakeet_use_gpu = false;
  std::vector<DictionaryReplacement> replacements;
  std::vector<std::string> vocabulary;
  std::vector<CustomMode> custom_modes;
  std::map<std::string, std::string> mode_hotkeys;
  std::string language = default_language();
  std::vector<std::string> recent_languages = default_recent_languages();
  bool hide_pill_when_idle = false;
  std::uint32_t gpu_crash_count = 0;
  bool gpu_reprobe_v1_done = false;
  bool live_typing = false;
  bool sound_cues = false;
  std::string pill_idle_style = default_pill_idle_style();

  static AppSettings make_default() { return AppSettings{}; }

  // The strict all-or-nothing reader: a record, or the reader's message with " at line L column C".
  static std::expected<AppSettings, std::string> deserialize(std::string_view text);
  // Pretty JSON, two-space indent, keys in declaration order, no line break at the end.
  static std::string serialize(const AppSettings& s);

  bool operator==(const AppSettings&) const = default;
};

}  // namespace settings
