/*
 * Reads command arguments into settings types from already parsed JSON and reports the first
 * problem as a message without a position. Enumerations go through one template that accepts a
 * bare name string or a one-entry map whose value is null. Replacements come as a two-string array
 * or an object with "from" and "to", and a list of them stops at its first bad element.
 */
#include "settings/argument_readers.hpp"

#include <nlohmann/json.hpp>

#include "json/messages.hpp"

namespace settings {

namespace {

using Error = std::unexpected<std::string>;

// For example "Tiny" and {"Tiny": null} both give Tiny, while {"Tiny": null, "Base": null} fails
// on the key count.
template <typename E>
std::expected<E, std::string> read_choice(const nlohmann::json& v, std::optional<E> (*from_name)(std::string_view)) {
  const nlohmann::json* unit = nullptr;
  std::string name;
  if (v.is_string()) {
    name = v.get<std::string>();
  } else if (v.is_object()) {
    if (v.size() != 1) return Error(json_read::invalid_value("map", "map with a single key"));
    name = v.begin().key();
    unit = &v.begin().value();
  } else {
    return Error(json_read::invalid_type(json_read::describe(v), "string or map"));
  }
  // The name is looked up before the unit value is checked, so {"Bogus": 1} reports the unknown
  // variant rather than the non-null value.
  const auto found = from_name(name);
  if (!found) return Error(json_read::unknown_variant(name, expected_names(E{})));
  if (unit && !unit->is_null()) return Error(json_read::invalid_type(json_read::describe(*unit), "unit"));
  return *found;
}

std::expected<std::string, std::string> read_string(const nlohmann::json& v) {
  if (!v.is_string()) return Error(json_read::invalid_type(json_read::describe(v), "a string"));
  return v.get<std::string>();
}

}  // namespace

std::expected<WhisperModelType, std::string> read_whisper_model_arg(const nlohmann::json& v) {
  return read_choice(v, &whisper_model_from_name);
}
std::expected<AsrEngineKind, std::string> read_asr_engine_arg(const nlohmann::json& v) {
  return read_choice(v, &asr_engine_from_name);
}
std::expected<ParakeetModelKind, std::string> read_parakeet_model_arg(const nlohmann::json& v) {
  return read_choice(v, &parakeet_model_from_name);
}

std::expected<DictionaryReplacement, std::string> read_replacement_arg(const nlohmann::json& v) {
  DictionaryReplacement r;
  if (v.is_array()) {
    std::string* parts[] = {&r.from, &r.to};
    for (std::size_t i = 0; i < 2; ++i) {
      // ["a"] fails here with length 1, before any element beyond it is read.
      if (i >= v.size()) return Error(json_read::invalid_length(i, "struct DictionaryReplacement with 2 elements"));
      auto s = read_string(v[i]);
      if (!s) return Error(s.error());
      *parts[i] = std::move(*s);
    }
    // Only after both strings are read is the length checked, so ["a", "b", "c"] reports length 3.
    if (v.size() > 2) return Error(json_read::invalid_length(v.size(), "fewer elements in array"));
    return r;
  }
  if (!v.is_object()) return Error(json_read::invalid_type(json_read::describe(v), "struct DictionaryReplacement"));
  bool has_from = false, has_to = false;
  for (const auto& [key, value] : v.items()) {
    // Keys other than "from" and "to" are skipped without looking at their values.
    if (key != "from" && key != "to") continue;
    auto s = read_string(value);
    if (!s) return Error(s.error());
    (key == "from" ? r.from : r.to) = std::move(*s);
    (key == "from" ? has_from : has_to) = true;
  }
  // "from" is checked first, so an object missing both reports "from".
  if (!has_from) return Error(json_read::missing_field("from"));
  if (!has_to) return Error(json_read::missing_field("to"));
  return r;
}

std::expected<std::vector<DictionaryReplacement>, std::string> read_replacements_arg(const nlohmann::json& v) {
  if (!v.is_array()) return Error(json_read::invalid_type(json_read::describe(v), "a sequence"));
  std::vector<DictionaryReplacement> out;
  out.reserve(v.size());
  for (const auto& element : v) {
    auto r = read_replacement_arg(element);
    // The error carries no element index, only the element's own message.
    if (!r) return Error(r.error());
    out.push_back(std::move(*r));
  }
  return out;
}

}  // namespace settings
