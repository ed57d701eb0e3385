// A page's call as the webview delivers it ({"kind":"invoke","name":…,"args":{…}}), its arguments
// read by every argument reader the commands use.
#include <nlohmann/json.hpp>

#include "fuzz_input.hpp"
#include "shell/command_args.hpp"

namespace {
// Calls the reader for T on one key and drops the result; only the read itself is under test.
template <typename T>
void read_as(const shell::CommandArgs& args, std::string_view key) {
  (void)shell::ArgReader<T>::read(args, key);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Parsed without exceptions: invalid JSON comes back as a discarded value, not a throw.
  const nlohmann::json message = nlohmann::json::parse(fuzz::as_text(data, size), nullptr, false);
  if (message.is_discarded()) return 0;
  // An object's "args" member, or an empty object if it has none; any other JSON value is handed
  // over as the payload itself.
  const nlohmann::json payload =
      message.is_object() ? message.value("args", nlohmann::json::object()) : message;
  // "absent" comes first, so every reader also meets a missing key.
  std::vector<std::string> keys{"absent"};
  if (payload.is_object())
    for (const auto& [key, value] : payload.items()) keys.push_back(key);
  const shell::CommandArgs args("fuzz_command", payload);
  for (const auto& key : keys) {
    read_as<bool>(args, key);
    read_as<double>(args, key);
    read_as<std::string>(args, key);
    read_as<std::optional<std::string>>(args, key);
    read_as<std::vector<std::string>>(args, key);
    read_as<std::vector<settings::DictionaryReplacement>>(args, key);
    read_as<WhisperModelType>(args, key);
    read_as<ParakeetModelKind>(args, key);
    read_as<AsrEngineKind>(args, key);
  }
  return 0;
}
