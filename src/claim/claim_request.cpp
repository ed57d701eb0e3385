/*
 * Sends the device's claim to the backend and keeps the account token it returns. Both entry
 * points require a known machine id, build the same POST and hand it to run_claim_request, which
 * maps transport, body and status failures to cloud errors, then stores the token in the
 * credential store and app state before returning it with the account details.
 */
#include "claim/claim_request.hpp"

#include <nlohmann/json.hpp>

#include "cloud/backend_reply.hpp"
#include "cloud/backend_url.hpp"
#include "keyring/keyring.hpp"
#include "logging/logger.hpp"
#include "net/staged_send.hpp"

namespace claim {

namespace {
const logging::Target log{"sayloom_lib::claim"};
}  // namespace

net::HttpRequest build_claim_request(const std::string& machine_id, const std::optional<std::string>& token,
                                     const std::optional<std::string>& setup_code) {
  nlohmann::json body = {{"machine_id", machine_id}};
  // Absent parts are left out of the body rather than sent as null.
  if (token) body["token"] = *token;
  if (setup_code) body["setup_code"] = *setup_code;
  return net::json_post(cloud::backend_url() + "/api/claim", body.dump(), kClaimLimit);
}

void save_user_token(const std::string& token) {
  if (auto r = keyring::keyring_set("user_token", token); !r)
    log()->warn("[Claim] Failed to save user_token: {}", r.error());
}

Result<ClaimResult> run_claim_request(const shell::AppHandle& app, const net::HttpRequest& req, ClaimSource source) {
  auto reply = net::send_staged(req);
  if (!reply) {
    // A failure while reading the body is reported like an unreadable reply; failures at other
    // stages count as a failed request.
    if (reply.error().stage == net::FailureStage::Body)
      return fail(AppError::cloud("Invalid claim response: " + reply.error().message));
    return fail(AppError::cloud("Claim request failed: " + reply.error().message));
  }
  // The body is read before the status is looked at.
  auto parsed = read_claim_api_response(reply->body);
  if (!parsed) return fail(AppError::cloud("Invalid claim response: " + parsed.error()));
  // Since the body was parsed first, a failing reply whose body is not valid JSON reports as
  // invalid rather than as an HTTP error, and a parsed error text is preferred over the status.
  if (!reply->is_success()) {
    if (parsed->error) return fail(AppError::cloud(*parsed->error));
    return fail(AppError::cloud("HTTP " + cloud::status_with_reason(reply->status)));
  }
  if (!parsed->user_token) return fail(AppError::cloud("No user_token in response"));
  // A refused store write is only logged, so the token still reaches app state and the caller.
  save_user_token(*parsed->user_token);
  app.state().user_token.set(*parsed->user_token);
  const bool email_present = parsed->email.has_value();
  if (source == ClaimSource::Link) log()->info("[Claim] Deep link claim success (email_present={})", email_present);
  else log()->info("[Claim] User token claimed and stored (email_present={})", email_present);
  return ClaimResult{*parsed->user_token, parsed->email, parsed->display_name};
}

Result<ClaimResult> claim_with_token(const shell::AppHandle& app, std::string token) {
  auto machine_id = app.state().machine_id.get();
  if (!machine_id) return fail(AppError::auth("Machine ID not available"));
  return run_claim_request(app, build_claim_request(*machine_id, token, std::nullopt), ClaimSource::Link);
}

Result<ClaimResult> claim_user_token(const shell::AppHandle& app, const std::optional<std::string>& token,
                                     const std::optional<std::string>& setup_code) {
  if (!token && !setup_code) return fail(AppError::auth("Token or setup code is required"));
  auto machine_id = app.state().machine_id.get();
  if (!machine_id) return fail(AppError::auth("Machine ID not available"));
  return run_claim_request(app, build_claim_request(*machine_id, token, setup_code), ClaimSource::Page);
}

}  // namespace claim
