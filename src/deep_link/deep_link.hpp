#pragma once
// The deep-link facility of the shell: the links this process was started with, and the listener
// for "deep-link://new-url" while it runs.
#include <expected>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace deep_link {
std::expected<std::vector<std::string>, std::string> launch_links(const shell::AppHandle& app);
// Registers on_deep_link_event for the life of the process.
void listen_for_links(const shell::AppHandle& app);
}  // namespace deep_link
