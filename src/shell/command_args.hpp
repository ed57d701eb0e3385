#pragma once
// Reading one command's arguments out of the page's JSON object, by key and kind. Every argument of
// every command goes through ArgReader<T>::read; the first failing one ends the call with its text.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/app_settings.hpp"
#include "settings/model_kinds.hpp"

namespace shell {

// The shell's own texts for calls it cannot route or read.
std::string command_not_found_text(std::string_view command);
std::string missing_argument_text(std::string_view command, std::string_view key);
std::string raw_payload_text(std::string_view command, std::string_view key);
// Wraps the JSON reader's message for one argument.
std::string invalid_argument_text(std::string_view command, std::string_view key, std::string_view reader_message);

// The arguments of one call: a JSON object (anything else counts as a raw payload) and the command name.
class CommandArgs {
public:
  CommandArgs(std::string_view command, const nlohmann::json& payload) : command_(command), payload_(payload) {}

  std::string_view command() const { return command_; }
  // The value under key; null when it is absent. Fails for a payload that is not an object.
  std::expected<const nlohmann::json*, std::string> find(std::string_view key) const;
  // As find, but a missing key fails too.
  std::expected<const nlohmann::json*, std::string> require(std::string_view key) const;

private:
  std::string_view command_;
  const nlohmann::json& payload_;
};

// The JSON reader's message for a value of the wrong type ("invalid type: string \"x\", expected a boolean").
std::string invalid_type_message(const nlohmann::json& value, std::string_view expected);
// The JSON reader's message for a text that names no variant of an enumeration.
std::string unknown_variant_message(std::string_view value, std::string_view expected_names);

template <typename T>
struct ArgReader;

template <>
struct ArgReader<bool> {
  static std::expected<bool, std::string> read(const CommandArgs& a, std::string_view key);
};
template <>
struct ArgReader<double> {
  static std::expected<double, std::string> read(const CommandArgs& a, std::string_view key);
};
template <>
struct ArgReader<std::string> {
  static std::expected<std::string, std::string> read(const CommandArgs& a, std::string_view key);
};
template <>
struct ArgReader<std::optional<std::string>> {
  static std::expected<std::optional<std::string>, std::string> read(const CommandArgs& a, std::string_view key);
};
template <>
struct ArgReader<std::vector<std::string>> {
  static std::expected<std::vector<std::string>, std::string> read(const CommandArgs& a, std::string_view key);
};
template <>
struct ArgReader<std::vector<settings::DictionaryReplacement>> {
  static std::expected<std::vector<settings::DictionaryReplacement>, std::string> read(const CommandArgs& a,
                                                                                      std::string_view key);
};
template <>
struct ArgReader<WhisperModelType> {
  static std::expected<WhisperModelType, std::string> read(const CommandArgs& a, std::string_view key);
};
template <>
struct ArgReader<ParakeetModelKind> {
  static std::expected<ParakeetModelKind, std::string> read(const CommandArgs& a, std::string_view key);
};
template <>
struct ArgReader<AsrEngineKind> {
  static std::expected<AsrEngineKind, std::string> read(const CommandArgs& a, std::string_view key);
};

}  // namespace shell
