#include "claim/link_tasks.hpp"

#include <nlohmann/json.hpp>

#include "claim/claim_request.hpp"
#include "claim/consent.hpp"
#include "logging/logger.hpp"
#include "shell/main_window.hpp"

namespace claim {

namespace {

struct TaskLines {
  const char* declined;
  const char* success;
  const char* failure;
};

void run_link_task(const shell::AppHandle& app, std::string token, const TaskLines& lines) {
  auto log = logging::get("sayloom_lib");
  if (!confirm_claim(app)) {
    log->info("{}", lines.declined);
    return;
  }
  auto result = claim_with_token(app, std::move(token));
  if (!result) {
    const auto text = result.error().display();
    log->error("{}{}", lines.failure, text);
    app.emit("deep-link-claim-error", text);
    return;
  }
  log->info("{}", lines.success);
  nlohmann::json payload = {
      {"display_name", result->display_name ? nlohmann::json(*result->display_name) : nlohmann::json(nullptr)},
      {"email", result->email ? nlohmann::json(*result->email) : nlohmann::json(nullptr)},
  };
  app.emit("deep-link-claim-success", payload);
  shell::show_main_window(app);
}

}  // namespace

void deep_link_claim_cold_start(const shell::AppHandle& app, std::string token) {
  run_link_task(app, std::move(token),
                {"[DeepLink] Cold start \u2014 unsolicited claim declined", "[DeepLink] Claim success",
                 "[DeepLink] Claim failed: "});
}

void deep_link_claim_warm_start(const shell::AppHandle& app, std::string token) {
  run_link_task(app, std::move(token),
                {"[DeepLink] Warm start \u2014 unsolicited claim declined", "[DeepLink] Claim success",
                 "[DeepLink] Claim failed: "});
}

void single_instance_claim(const shell::AppHandle& app, std::string token) {
  run_link_task(app, std::move(token),
                {"[SingleInstance] Unsolicited claim declined", "[SingleInstance] Claim success",
                 "[SingleInstance] Claim failed: "});
}

}  // namespace claim
