/*
 * Carries one claim link through consent, the claim request and the report to the pages. Each
 * public entry point only picks a LinkOrigin and hands the token to a runtime task, which runs
 * run_claim_link to choose the log texts and then run_link_task. Consent comes first, so a
 * declined link sends no request and emits no event; a claim that was tried emits either
 * "deep-link-claim-error" or "deep-link-claim-success".
 */
#include "claim/link_tasks.hpp"

#include <nlohmann/json.hpp>

#include "claim/claim_request.hpp"
#include "claim/consent.hpp"
#include "logging/logger.hpp"
#include "runtime/runtime.hpp"
#include "shell/main_window.hpp"

namespace claim {

namespace {

// Log texts for one origin; failure is a prefix that the error's display text follows.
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
  // A missing display name or email goes out as JSON null, so the payload always has both keys.
  nlohmann::json payload = {
      {"display_name", result->display_name ? nlohmann::json(*result->display_name) : nlohmann::json(nullptr)},
      {"email", result->email ? nlohmann::json(*result->email) : nlohmann::json(nullptr)},
  };
  app.emit("deep-link-claim-success", payload);
  shell::show_main_window(app);
}

}  // namespace

void run_claim_link(const shell::AppHandle& app, std::string token, LinkOrigin origin) {
  static const TaskLines kCold{"[DeepLink] Cold start \u2014 unsolicited claim declined", "[DeepLink] Claim success",
                               "[DeepLink] Claim failed: "};
  static const TaskLines kWarm{"[DeepLink] Warm start \u2014 unsolicited claim declined", "[DeepLink] Claim success",
                               "[DeepLink] Claim failed: "};
  static const TaskLines kSecond{"[SingleInstance] Unsolicited claim declined", "[SingleInstance] Claim success",
                                 "[SingleInstance] Claim failed: "};
  // Any origin other than ColdStart and WarmStart gets the single-instance texts.
  const TaskLines& lines = origin == LinkOrigin::ColdStart ? kCold : origin == LinkOrigin::WarmStart ? kWarm : kSecond;
  run_link_task(app, std::move(token), lines);
}

namespace {
void start(const shell::AppHandle& app, std::string token, LinkOrigin origin) {
  // The lambda holds its own copies of app and origin and owns the token; mutable lets it move the
  // token on into run_claim_link.
  app.runtime->spawn([app, token = std::move(token), origin]() mutable { run_claim_link(app, std::move(token), origin); });
}
}  // namespace

void deep_link_claim_cold_start(const shell::AppHandle& app, std::string token) {
  start(app, std::move(token), LinkOrigin::ColdStart);
}

void deep_link_claim_warm_start(const shell::AppHandle& app, std::string token) {
  start(app, std::move(token), LinkOrigin::WarmStart);
}

void single_instance_claim(const shell::AppHandle& app, std::string token) {
  start(app, std::move(token), LinkOrigin::SecondInstance);
}

}  // namespace claim
