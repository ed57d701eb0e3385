#pragma once
// The one pattern every settings setter follows: patch under the lock, save outside it, and only
// after a successful save log the new value and (for some) tell the pages.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/app_error.hpp"
#include "logging/logger.hpp"
#include "settings_store/settings_store.hpp"
#include "shell/shell.hpp"

namespace settings {

inline std::shared_ptr<spdlog::logger> settings_log() {
  static auto l = logging::get("sayloom_lib::settings");
  return l;
}

template <typename Patch>
Result<void> patch_and_save(const shell::AppHandle& app, Patch&& patch, const std::string& log_line,
                            const std::optional<std::pair<std::string, nlohmann::json>>& event = std::nullopt) {
  app.state().settings.with([&](AppSettings& s) { patch(s); });
  if (auto r = save_settings(app); !r) return r;
  settings_log()->info("{}", log_line);
  if (event) app.emit(event->first, event->second);
  return {};
}

}  // namespace settings
