/*
 * Renders AppSettings as indented JSON text by hand, with keys in a fixed order. Writer collects
 * the output in one string. Its list and object helpers write the brackets, the two-space
 * indentation and the separating commas, and call back once per element at one level deeper.
 * Nested lists and objects are built by calling these helpers from inside those callbacks. Strings
 * go through json_quote for escaping, while booleans, null and the crash count are written bare.
 */
#include <nlohmann/json.hpp>

#include "settings/app_settings.hpp"

namespace settings {

namespace {
// Compact dump of a JSON string with non-ASCII characters kept as they are; invalid UTF-8 is
// replaced instead of raising an exception.
std::string json_quote(const std::string& s) { return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

struct Writer {
  std::string out;
  // Two spaces per level, so level 2 appends four spaces.
  void indent(int level) { out.append(static_cast<std::size_t>(level) * 2, ' '); }

  template <typename T, typename F>
  void list(const std::vector<T>& items, int level, F&& write_item) {
    // An empty list is written inline as [], with no newline or indentation.
    if (items.empty()) {
      out += "[]";
      return;
    }
    out += "[\n";
    for (std::size_t i = 0; i < items.size(); ++i) {
      indent(level + 1);
      write_item(items[i], level + 1);
      // A comma follows every element except the last, so three items give "a,", "b," and "c" on
      // separate lines.
      if (i + 1 < items.size()) out += ",";
      out += "\n";
    }
    indent(level);
    out += "]";
  }

  // An object from (key, already-rendered value) pairs; values render themselves at level + 1.
  template <typename F>
  void object(std::size_t count, int level, F&& entry) {
    if (count == 0) {
      out += "{}";
      return;
    }
    out += "{\n";
    for (std::size_t i = 0; i < count; ++i) {
      indent(level + 1);
      entry(i, level + 1);
      if (i + 1 < count) out += ",";
      out += "\n";
    }
    indent(level);
    out += "}";
  }

  void key(const char* k) {
    out += json_quote(k);
    out += ": ";
  }
};
}  // namespace

std::string AppSettings::serialize(const AppSettings& s) {
  Writer w;
  // Takes an unused level so it matches list's write_item signature for string vectors.
  auto str = [&](const std::string& v, int) { w.out += json_quote(v); };
  auto boolean = [&](bool v) { w.out += v ? "true" : "false"; };
  // Must equal the number of switch cases. object emits an indent and a comma for every index, so
  // an index without a case would leave an empty entry.
  constexpr std::size_t kFields = 23;
  w.object(kFields, 0, [&](std::size_t i, int level) {
    switch (i) {
      case 0: w.key("selected_model"); w.out += json_quote(std::string(name_of(s.selected_model))); break;
      // An absent device is written as JSON null instead of being left out.
      case 1: w.key("selected_device"); w.out += s.selected_device ? json_quote(*s.selected_device) : "null"; break;
      case 2: w.key("hotkey"); w.out += json_quote(s.hotkey); break;
      case 3: w.key("recording_mode"); w.out += json_quote(s.recording_mode); break;
      case 4: w.key("auto_paste"); boolean(s.auto_paste); break;
      case 5: w.key("active_provider"); w.out += json_quote(s.active_provider); break;
      case 6: w.key("active_processing_mode"); w.out += json_quote(s.active_processing_mode); break;
      case 7: w.key("use_gpu"); boolean(s.use_gpu); break;
      case 8: w.key("asr_engine"); w.out += json_quote(std::string(name_of(s.asr_engine))); break;
      case 9: w.key("parakeet_model"); w.out += json_quote(std::string(name_of(s.parakeet_model))); break;
      case 10: w.key("parakeet_use_gpu"); boolean(s.parakeet_use_gpu); break;
      case 11:
        w.key("replacements");
        w.list(s.replacements, level, [&](const DictionaryReplacement& r, int l) {
          // The inner level is ignored because each value is a scalar written on its key's line.
          w.object(2, l, [&](std::size_t j, int) {
            if (j == 0) { w.key("from"); w.out += json_quote(r.from); }
            else { w.key("to"); w.out += json_quote(r.to); }
          });
        });
        break;
      case 12: w.key("vocabulary"); w.list(s.vocabulary, level, str); break;
      case 13:
        w.key("custom_modes");
        w.list(s.custom_modes, level, [&](const CustomMode& m, int l) {
          w.object(3, l, [&](std::size_t j, int) {
            if (j == 0) { w.key("id"); w.out += json_quote(m.id); }
            else if (j == 1) { w.key("name"); w.out += json_quote(m.name); }
            else { w.key("system_prompt"); w.out += json_quote(m.system_prompt); }
          });
        });
        break;
      case 14: {
        w.key("mode_hotkeys");
        // Copied into a vector because object asks for entries by index; they appear in the map's
        // iteration order.
        std::vector<std::pair<std::string, std::string>> entries(s.mode_hotkeys.begin(), s.mode_hotkeys.end());
        w.object(entries.size(), level, [&](std::size_t j, int) {
          w.out += json_quote(entries[j].first);
          w.out += ": ";
          w.out += json_quote(entries[j].second);
        });
        break;
      }
      case 15: w.key("language"); w.out += json_quote(s.language); break;
      case 16: w.key("recent_languages"); w.list(s.recent_languages, level, str); break;
      case 17: w.key("hide_pill_when_idle"); boolean(s.hide_pill_when_idle); break;
      // Written unquoted, as a JSON number.
      case 18: w.key("gpu_crash_count"); w.out += std::to_string(s.gpu_crash_count); break;
      case 19: w.key("gpu_reprobe_v1_done"); boolean(s.gpu_reprobe_v1_done); break;
      case 20: w.key("live_typing"); boolean(s.live_typing); break;
      case 21: w.key("sound_cues"); boolean(s.sound_cues); break;
      case 22: w.key("pill_idle_style"); w.out += json_quote(s.pill_idle_style); break;
    }
  });
  return w.out;
}

}  // namespace settings
