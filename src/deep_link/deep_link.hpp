#pragma once
// The deep-link facility: the "sayloom:" links this process was started with, and the listener for
// "deep-link://new-url" while it runs. On this desktop a link opened while the application runs
// starts a second launch, which the single-instance handler takes; the event carries links only
// when the shell delivers one itself.
#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/shell.hpp"

namespace deep_link {
inline constexpr const char* kNewUrlEvent = "deep-link://new-url";

std::expected<std::vector<std::string>, std::string> launch_links(const shell::AppHandle& app);
// The links among a launch's arguments: those of the scheme "sayloom" (any letter case).
std::vector<std::string> links_in(const std::vector<std::string>& args);
// Registers on_deep_link_event for the life of the process.
void listen_for_links(const shell::AppHandle& app);
// Hands one "deep-link://new-url" payload to the listener, when there is one.
void deliver_new_url_event(const nlohmann::json& payload);
// The listener: one warm-start claim per claim link of the payload (a JSON array of texts).
void on_deep_link_event(const shell::AppHandle& app, const nlohmann::json& payload);
}  // namespace deep_link
