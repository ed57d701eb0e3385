// The strict settings reader: typed readers over the position-tracking scanner. Reading is all or
// nothing; the first problem ends it with its message and position.
#include <functional>
#include <limits>
#include <vector>

#include "json/messages.hpp"
#include "json/scanner.hpp"
#include "settings/app_settings.hpp"

namespace settings {

namespace {

using json_read::ArrayElements;
using json_read::ObjectEntries;
using json_read::ReadError;
using json_read::Scanner;
using json_read::value_start;

// Runs the body of a container, then its closing bracket even when the body failed (the bracket
// then only moves the cursor: the body's error is the one reported, placed where reading stopped).
template <typename F>
void container(Scanner& s, void (*close)(Scanner&), F&& body) {
  // A close failure inside this handler is swallowed so that it cannot replace the body's error.
  try {
    body();
  } catch (ReadError& e) {
    try {
      close(s);
    } catch (const ReadError&) {
    }
    // The body's error gets the scanner's position as it stands after the close attempt.
    s.place(e);
    throw;
  }
  // On success the close runs normally and its own error, if any, propagates.
  close(s);
}

std::string read_string(Scanner& s) {
  // The opening quote is consumed before parse_string, which reads up to the closing quote.
  if (value_start(s) != '"') s.invalid_type("a string");
  s.eat();
  return s.parse_string();
}

bool read_bool(Scanner& s) {
  const auto c = value_start(s);
  if (c == 't' || c == 'f') {
    s.eat();
    // The first letter is already consumed, so only the rest of "true" or "false" is matched.
    s.parse_ident(c == 't' ? "rue" : "alse");
    return c == 't';
  }
  // Any other first character is a type error; invalid_type ends the read, so nothing is returned
  // here.
  s.invalid_type("a boolean");
}

std::uint32_t read_u32(Scanner& s) {
  const auto c = value_start(s);
  json_read::Number n;
  if (c == '-') {
    // The minus sign is consumed and the number is parsed as non-positive.
    s.eat();
    n = s.parse_number(false);
  } else if (c >= '0' && c <= '9') {
    n = s.parse_number(true);
  } else {
    s.invalid_type("u32");
  }
  using K = json_read::Number::Kind;
  // For example 1.5 is an invalid type, while -5 or 4294967296 is an invalid value for u32.
  if (n.kind == K::Float) throw s.error(json_read::invalid_type(n.describe(), "u32"));
  if (n.kind == K::Signed || n.u > std::numeric_limits<std::uint32_t>::max())
    throw s.error(json_read::invalid_value(n.describe(), "u32"));
  return static_cast<std::uint32_t>(n.u);
}

std::optional<std::string> read_optional_string(Scanner& s) {
  // Only a leading 'n' means null; anything else, including a bad token, is left to read_string to
  // report.
  if (s.skip_whitespace() == 'n') {
    s.eat();
    s.parse_ident("ull");
    return std::nullopt;
  }
  return read_string(s);
}

template <typename T, typename F>
std::vector<T> read_list(Scanner& s, F&& read_element) {
  if (value_start(s) != '[') s.invalid_type("a sequence");
  s.eat();
  std::vector<T> out;
  container(s, &ArrayElements::close, [&] {
    // ArrayElements handles the commas and the end of the array; an empty array gives an empty
    // vector.
    ArrayElements elements(s);
    while (elements.next()) out.push_back(read_element(s));
  });
  return out;
}

std::map<std::string, std::string> read_string_map(Scanner& s) {
  if (value_start(s) != '{') s.invalid_type("a map");
  s.eat();
  std::map<std::string, std::string> out;
  container(s, &ObjectEntries::close, [&] {
    // Keys end up sorted, as std::map orders them, not in file order.
    ObjectEntries entries(s);
    while (auto key = entries.next_key()) {
      entries.colon();
      out[*key] = read_string(s);  // a repeated key: the later value wins
    }
  });
  return out;
}

// A choice: its name as a string, or an object whose one key is the name and whose value is null.
template <typename E>
E read_choice(Scanner& s, std::optional<E> (*from_name)(std::string_view)) {
  auto variant = [&] {
    // An empty object {} fails here, because its first character is '}' rather than a quote.
    if (value_start(s) != '"') s.invalid_type("variant identifier");
    s.eat();
    const std::string name = s.parse_string();
    auto v = from_name(name);
    if (!v) throw s.error(json_read::unknown_variant(name, expected_names(E{})));
    return *v;
  };
  const auto c = value_start(s);
  if (c == '"') return variant();
  // Neither a string nor an object is reported at the current character as "expected value".
  if (c != '{') throw s.peek_error("expected value");
  s.eat();
  const E v = variant();
  // A temporary ObjectEntries is used only to consume the colon after the name.
  ObjectEntries(s).colon();
  if (value_start(s) != 'n') s.invalid_type("unit");
  s.eat();
  s.parse_ident("ull");
  // After the null only '}' may follow, so {"Tiny": null, "x": 1} fails with "expected value", and
  // text that ends there gets its own EOF message.
  const auto close = s.skip_whitespace();
  if (!close) throw s.error("EOF while parsing an object");
  if (*close != '}') throw s.error("expected value");
  s.eat();
  return v;
}

// One settings key: its name, how its value is stored into the record, and whether it must appear.
template <typename T>
struct Field {
  const char* name;
  std::function<void(Scanner&, T&)> read;
  bool required = true;
};

// A record: an object of its fields (unknown keys ignored, a repeated one refused) or, when
// accept_array is set, an array of every field value in declaration order.
template <typename T>
T read_record(Scanner& s, std::string_view name, const std::vector<Field<T>>& fields, bool accept_array) {
  const std::string expecting = "struct " + std::string(name);
  // The record starts value-initialised, so absent optional fields keep the member defaults.
  T out{};
  const auto c = value_start(s);
  try {
    // Without accept_array, a '[' falls through to the type error below.
    if (c == '[' && accept_array) {
      s.eat();
      container(s, &ArrayElements::close, [&] {
        ArrayElements elements(s);
        for (std::size_t i = 0; i < fields.size(); ++i) {
          // Fewer elements than fields is refused, for example ["a"] for DictionaryReplacement
          // gives invalid length 1, "struct DictionaryReplacement with 2 elements".
          if (!elements.next())
            throw ReadError{json_read::invalid_length(i, expecting + " with " + std::to_string(fields.size()) + " elements")};
          fields[i].read(s, out);
        }
      });
    } else if (c == '{') {
      s.eat();
      container(s, &ObjectEntries::close, [&] {
        std::vector<bool> seen(fields.size(), false);
        ObjectEntries entries(s);
        while (auto key = entries.next_key()) {
          // A linear search of the field table by exact key.
          std::size_t i = 0;
          while (i < fields.size() && *key != fields[i].name) ++i;
          if (i == fields.size()) {
            entries.colon();
            // An unknown key's value is skipped whole, whatever its type.
            s.ignore_value();
            continue;
          }
          // A repeated known key is refused before its colon or value is read.
          if (seen[i]) throw ReadError{json_read::duplicate_field(*key)};
          entries.colon();
          fields[i].read(s, out);
          seen[i] = true;
        }
        // Required fields are checked only after every key has been read, so a type error earlier
        // is reported first.
        for (std::size_t i = 0; i < fields.size(); ++i)
          if (fields[i].required && !seen[i]) throw ReadError{json_read::missing_field(fields[i].name)};
      });
    } else {
      s.invalid_type(expecting);
    }
  } catch (ReadError& e) {
    // Errors raised outside container, such as a type error on the opening character, are placed
    // here too.
    s.place(e);
    throw;
  }
  return out;
}

CustomMode read_custom_mode(Scanner& s) {
  static const std::vector<Field<CustomMode>> fields = {
      {"id", [](Scanner& sc, CustomMode& m) { m.id = read_string(sc); }},
      {"name", [](Scanner& sc, CustomMode& m) { m.name = read_string(sc); }},
      {"system_prompt", [](Scanner& sc, CustomMode& m) { m.system_prompt = read_string(sc); }},
  };
  // The array form takes the three values in table order: ["id", "name", "prompt"].
  return read_record(s, "CustomMode", fields, true);
}

DictionaryReplacement read_replacement(Scanner& s) {
  static const std::vector<Field<DictionaryReplacement>> fields = {
      {"from", [](Scanner& sc, DictionaryReplacement& r) { r.from = read_string(sc); }},
      {"to", [](Scanner& sc, DictionaryReplacement& r) { r.to = read_string(sc); }},
  };
  return read_record(s, "DictionaryReplacement", fields, true);
}

const std::vector<Field<AppSettings>>& settings_fields() {
  using S = AppSettings;
  using Sc = Scanner;
  // Only selected_model and hotkey are required; the table follows the declaration order of
  // AppSettings.
  static const std::vector<Field<S>> fields = {
      {"selected_model", [](Sc& s, S& o) { o.selected_model = read_choice(s, &whisper_model_from_name); }, true},
      {"selected_device", [](Sc& s, S& o) { o.selected_device = read_optional_string(s); }, false},
      {"hotkey", [](Sc& s, S& o) { o.hotkey = read_string(s); }, true},
      {"recording_mode", [](Sc& s, S& o) { o.recording_mode = read_string(s); }, false},
      {"auto_paste", [](Sc& s, S& o) { o.auto_paste = read_bool(s); }, false},
      {"active_provider", [](Sc& s, S& o) { o.active_provider = read_string(s); }, false},
      {"active_processing_mode", [](Sc& s, S& o) { o.active_processing_mode = read_string(s); }, false},
      {"use_gpu", [](Sc& s, S& o) { o.use_gpu = read_bool(s); }, false},
      {"asr_engine", [](Sc& s, S& o) { o.asr_engine = read_choice(s, &asr_engine_from_name); }, false},
      {"parakeet_model", [](Sc& s, S& o) { o.parakeet_model = read_choice(s, &parakeet_model_from_name); }, false},
      {"parakeet_use_gpu", [](Sc& s, S& o) { o.parakeet_use_gpu = read_bool(s); }, false},
      {"replacements", [](Sc& s, S& o) { o.replacements = read_list<DictionaryReplacement>(s, read_replacement); }, false},
      {"vocabulary", [](Sc& s, S& o) { o.vocabulary = read_list<std::string>(s, read_string); }, false},
      {"custom_modes", [](Sc& s, S& o) { o.custom_modes = read_list<CustomMode>(s, read_custom_mode); }, false},
      {"mode_hotkeys", [](Sc& s, S& o) { o.mode_hotkeys = read_string_map(s); }, false},
      {"language", [](Sc& s, S& o) { o.language = read_string(s); }, false},
      {"recent_languages", [](Sc& s, S& o) { o.recent_languages = read_list<std::string>(s, read_string); }, false},
      {"hide_pill_when_idle", [](Sc& s, S& o) { o.hide_pill_when_idle = read_bool(s); }, false},
      {"gpu_crash_count", [](Sc& s, S& o) { o.gpu_crash_count = read_u32(s); }, false},
      {"gpu_reprobe_v1_done", [](Sc& s, S& o) { o.gpu_reprobe_v1_done = read_bool(s); }, false},
      {"live_typing", [](Sc& s, S& o) { o.live_typing = read_bool(s); }, false},
      {"sound_cues", [](Sc& s, S& o) { o.sound_cues = read_bool(s); }, false},
      {"pill_idle_style", [](Sc& s, S& o) { o.pill_idle_style = read_string(s); }, false},
  };
  return fields;
}

}  // namespace

std::expected<AppSettings, std::string> AppSettings::deserialize(std::string_view text) {
  Scanner s(text);
  try {
    // The record starts from the defaults; absent optional keys keep them. The settings object is
    // only ever written as an object, so the array form is refused here.
    AppSettings out = read_record(s, "AppSettings", settings_fields(), false);
    // After the record, s.end() checks what follows it, so extra content after the object fails
    // the whole read.
    s.end();
    return out;
  } catch (const ReadError& e) {
    // The message already includes the position attached by the scanner.
    return std::unexpected(e.text());
  }
}

}  // namespace settings
