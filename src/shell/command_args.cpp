/*
 * Reads typed command arguments out of a call's JSON payload and builds the texts that explain a
 * failed read. CommandArgs::find and require give the value under a key, telling a null payload
 * apart from a raw non-object one; each ArgReader specialisation calls one of them, checks the
 * JSON type and wraps any mismatch with the command and key. The enumeration and replacement
 * readers hand the value to the settings' readers through read_with, which adds the same wrapping.
 */
#include "shell/command_args.hpp"

#include <fmt/format.h>

#include "settings/argument_readers.hpp"
#include "json/messages.hpp"

namespace shell {

std::string command_not_found_text(std::string_view command) { return fmt::format("Command {} not found", command); }

std::string missing_argument_text(std::string_view command, std::string_view key) {
  return fmt::format("missing argument \"{}\" of command {}", key, command);
}

std::string raw_payload_text(std::string_view command, std::string_view key) {
  return fmt::format("command {} expected a JSON object holding \"{}\", not a raw payload", command, key);
}

std::string invalid_argument_text(std::string_view command, std::string_view key, std::string_view reader_message) {
  return fmt::format("invalid argument \"{}\" of command {}: {}", key, command, reader_message);
}

std::expected<const nlohmann::json*, std::string> CommandArgs::find(std::string_view key) const {
  // Absent keys get a pointer to this static null, which stays valid after the call returns.
  static const nlohmann::json kNull;
  // A null payload counts as an object with no keys, so every key reads as absent.
  if (payload_.is_null()) return &kNull;
  // Any other non-object, e.g. a bare string or array, is a raw payload and fails for every key.
  if (!payload_.is_object()) return std::unexpected(raw_payload_text(command_, key));
  auto it = payload_.find(key);
  return it == payload_.end() ? &kNull : &*it;
}

std::expected<const nlohmann::json*, std::string> CommandArgs::require(std::string_view key) const {
  // The raw-payload check comes first, so a non-object payload gets that text rather than the
  // missing-argument one.
  if (!payload_.is_null() && !payload_.is_object()) return std::unexpected(raw_payload_text(command_, key));
  // A key present with a null value passes here; the typed reader then decides whether null is
  // acceptable.
  if (payload_.is_null() || !payload_.contains(key)) return std::unexpected(missing_argument_text(command_, key));
  return &payload_.find(key).value();
}

namespace {

using Fail = std::unexpected<std::string>;

Fail bad(const CommandArgs& a, std::string_view key, std::string msg) {
  return Fail(invalid_argument_text(a.command(), key, msg));
}

// The default names a plain string; the optional reader passes "a string or null" so its message
// lists both.
std::expected<std::string, std::string> text_of(const CommandArgs& a, std::string_view key, const nlohmann::json& v,
                                                std::string_view expected = "a string") {
  if (!v.is_string()) return bad(a, key, invalid_type_message(v, expected));
  return v.get<std::string>();
}

// The enumerations and replacements are read by the settings' own strict readers.
template <typename E>
std::expected<E, std::string> read_with(const CommandArgs& a, std::string_view key,
                                        std::expected<E, std::string> (*reader)(const nlohmann::json&)) {
  // The key must be present; the settings reader sees only its value, and bad prepends the command
  // and key to its failure text.
  auto v = a.require(key);
  if (!v) return Fail(v.error());
  auto r = reader(**v);
  if (!r) return bad(a, key, r.error());
  return r;
}

}  // namespace

std::string invalid_type_message(const nlohmann::json& value, std::string_view expected) {
  return json_read::invalid_type(json_read::describe(value), expected);
}

std::string unknown_variant_message(std::string_view value, std::string_view names) {
  return json_read::unknown_variant(value, names);
}

std::expected<bool, std::string> ArgReader<bool>::read(const CommandArgs& a, std::string_view key) {
  auto v = a.require(key);
  if (!v) return Fail(v.error());
  if (!(*v)->is_boolean()) return bad(a, key, invalid_type_message(**v, "a boolean"));
  return (*v)->get<bool>();
}

std::expected<double, std::string> ArgReader<double>::read(const CommandArgs& a, std::string_view key) {
  auto v = a.require(key);
  if (!v) return Fail(v.error());
  // Any JSON number passes, integers included; get<double> converts them.
  if (!(*v)->is_number()) return bad(a, key, invalid_type_message(**v, "f64"));
  return (*v)->get<double>();
}

std::expected<std::string, std::string> ArgReader<std::string>::read(const CommandArgs& a, std::string_view key) {
  auto v = a.require(key);
  if (!v) return Fail(v.error());
  return text_of(a, key, **v);
}

std::expected<std::optional<std::string>, std::string> ArgReader<std::optional<std::string>>::read(
    const CommandArgs& a, std::string_view key) {
  // find rather than require, so an absent key and an explicit null both give an empty optional.
  auto v = a.find(key);
  if (!v) return Fail(v.error());
  if ((*v)->is_null()) return std::optional<std::string>{};
  auto t = text_of(a, key, **v, "a string or null");
  if (!t) return Fail(t.error());
  return std::optional<std::string>(std::move(*t));
}

std::expected<std::vector<std::string>, std::string> ArgReader<std::vector<std::string>>::read(
    const CommandArgs& a, std::string_view key) {
  auto v = a.require(key);
  if (!v) return Fail(v.error());
  // Each element must be a string; the first one that is not fails the whole argument, with that
  // element's own type in the message.
  if (!(*v)->is_array()) return bad(a, key, invalid_type_message(**v, "a sequence"));
  std::vector<std::string> out;
  for (const auto& item : **v) {
    if (!item.is_string()) return bad(a, key, invalid_type_message(item, "a string"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::expected<std::vector<settings::DictionaryReplacement>, std::string>
ArgReader<std::vector<settings::DictionaryReplacement>>::read(const CommandArgs& a, std::string_view key) {
  return read_with(a, key, &settings::read_replacements_arg);
}

std::expected<WhisperModelType, std::string> ArgReader<WhisperModelType>::read(const CommandArgs& a,
                                                                               std::string_view key) {
  return read_with(a, key, &settings::read_whisper_model_arg);
}
std::expected<ParakeetModelKind, std::string> ArgReader<ParakeetModelKind>::read(const CommandArgs& a,
                                                                                 std::string_view key) {
  return read_with(a, key, &settings::read_parakeet_model_arg);
}
std::expected<AsrEngineKind, std::string> ArgReader<AsrEngineKind>::read(const CommandArgs& a, std::string_view key) {
  return read_with(a, key, &settings::read_asr_engine_arg);
}

}  // namespace shell
