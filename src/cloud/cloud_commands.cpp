/*
 * Sends the pages' direct backend requests: processing, the account's mode list and the feedback
 * form. The modes and feedback commands are each split into a build step and a run step; the build
 * step forms the request, and the run step sends it through send_staged and turns every failure
 * into an AppError::Cloud. Processing is handed whole to process_with_cloud.
 */
#include "cloud/cloud_commands.hpp"

#include <nlohmann/json.hpp>

#include "cloud/backend_reply.hpp"
#include "cloud/backend_url.hpp"
#include "cloud/process_with_cloud.hpp"
#include "json/strict_reader.hpp"
#include "logging/logger.hpp"
#include "net/staged_send.hpp"

namespace cloud {

namespace {
const logging::Target log{"sayloom_lib::cloud"};

// A failure while reading the body is reported as "Response error: ", any earlier stage as
// "Network error: ".
std::unexpected<AppError> transport_failure(const net::StagedFailure& f) {
  return fail(AppError::cloud((f.stage == net::FailureStage::Body ? "Response error: " : "Network error: ") + f.message));
}
}  // namespace

Result<ProcessResponse> send_for_processing(const shell::AppHandle& app, const std::string& raw_text,
                                            const std::string& mode, const std::string& llm_provider,
                                            const std::string& llm_model) {
  // With no system prompt and no language given, build_process_request takes the language from the
  // settings.
  return process_with_cloud(app, raw_text, mode, llm_provider, llm_model, std::nullopt, std::nullopt);
}

Result<net::HttpRequest> build_modes_request(const shell::AppHandle& app) {
  net::HttpRequest req;
  req.method = "GET";
  req.url = backend_url() + "/api/modes";
  req.connect_timeout = kBackendLimit;
  req.total_timeout = kBackendLimit;
  // A missing account token stops here, so nothing is sent without a credential.
  auto cred = request_credential(app);
  if (!cred) return fail(cred.error());
  attach_credential(req, *cred, app);
  return req;
}

Result<std::vector<Mode>> run_modes_request(const net::HttpRequest& req) {
  auto reply = net::send_staged(req);
  if (!reply) return transport_failure(reply.error());
  // Non-2xx replies carry the request id, when a usable one is present, in the error text.
  if (!reply->is_success()) return fail(AppError::cloud(api_error_text(*reply, true)));
  auto modes = read_modes(reply->body);
  // The body excerpt is cut at 200 bytes by default, on a UTF-8 character boundary.
  if (!modes) return fail(AppError::cloud("Parse error: " + modes.error() + " \u2014 body: " + body_excerpt(reply->body)));
  log()->info("[Cloud] Got {} modes", modes->size());
  return std::move(*modes);
}

Result<std::vector<Mode>> get_modes(const shell::AppHandle& app) {
  log()->info("[Cloud] Fetching modes");
  auto req = build_modes_request(app);
  if (!req) return fail(req.error());
  return run_modes_request(*req);
}

net::HttpRequest build_feedback_request(const std::string& email, const std::string& name,
                                        const std::string& category, const std::string& subject,
                                        const std::string& description) {
  // nlohmann::json keeps object keys sorted, so the body reads category, description, email, name,
  // subject whatever order they are given in.
  return net::json_post(backend_url() + "/api/beta-feedback",
                        nlohmann::json{{"category", category},
                                       {"description", description},
                                       {"email", email},
                                       {"name", name},
                                       {"subject", subject}}
                            .dump(),
                        kBackendLimit);
}

Result<BetaFeedbackResponse> run_feedback_request(const net::HttpRequest& req) {
  auto reply = net::send_staged(req);
  if (!reply) return transport_failure(reply.error());
  if (reply->is_success()) {
    auto parsed = read_beta_feedback_response(reply->body);
    if (!parsed) return fail(AppError::cloud("Parse error: " + parsed.error()));
    return std::move(*parsed);
  }
  // The backend's own error text when it gave one as a string, else the status and body.
  if (auto doc = json_read::parse(reply->body); doc && doc->kind == json_read::Node::Kind::Object) {
    for (const auto& m : doc->members)
      if (m.key == "error") {
        if (m.value.kind == json_read::Node::Kind::String) return fail(AppError::cloud(m.value.text));
        break;
      }
  }
  // No request id here, unlike the modes and processing errors.
  return fail(AppError::cloud(api_error_text(*reply, false)));
}

Result<BetaFeedbackResponse> submit_beta_feedback(const std::string& email, const std::string& name,
                                                  const std::string& category, const std::string& subject,
                                                  const std::string& description) {
  return run_feedback_request(build_feedback_request(email, name, category, subject, description));
}

}  // namespace cloud
