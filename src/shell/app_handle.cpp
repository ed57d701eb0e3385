/*
 * Forwards events to the shell, and drops them when no shell is attached.
 */
#include "shell/shell.hpp"

namespace shell {

void AppHandle::emit(const std::string& event, const nlohmann::ordered_json& payload) const {
  if (shell) shell->emit(event, payload);
}

}  // namespace shell
