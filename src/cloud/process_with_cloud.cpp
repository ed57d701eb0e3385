/*
 * Sends a text to the backend's /api/process endpoint for the signed-in account and reads the
 * rewritten reply. process_with_cloud logs the call, builds the body and POST with
 * build_process_request, then sends it with run_process_request. A missing token, or any
 * transport, status or parse failure, returns an AppError::Cloud instead of a result.
 */
#include "cloud/process_with_cloud.hpp"

#include <nlohmann/json.hpp>

#include "cloud/backend_reply.hpp"
#include "cloud/backend_url.hpp"
#include "core/utf8.hpp"
#include "logging/logger.hpp"
#include "net/staged_send.hpp"

namespace cloud {

namespace {
const logging::Target log{"sayloom_lib::cloud"};
}  // namespace

std::string process_body(const std::string& text, const std::string& mode, const std::string& provider,
                         const std::string& model, const std::optional<std::string>& system_prompt,
                         const std::string& language) {
  // nlohmann::json sorts keys on output, so a given system prompt appears between "provider" and
  // "text".
  nlohmann::json body = {{"language", language}, {"mode", mode}, {"model", model}, {"provider", provider}, {"text", text}};
  if (system_prompt) body["system_prompt"] = *system_prompt;
  return body.dump();
}

Result<net::HttpRequest> build_process_request(const shell::AppHandle& app, const std::string& text,
                                               const std::string& mode, const std::string& provider,
                                               const std::string& model,
                                               const std::optional<std::string>& system_prompt,
                                               const std::optional<std::string>& language) {
  // A given language wins even when empty; otherwise the current settings language is returned out
  // of the settings' with.
  const std::string lang = language ? *language : app.state().settings.with([](const auto& s) { return s.language; });
  auto req = net::json_post(backend_url() + "/api/process",
                            process_body(text, mode, provider, model, system_prompt, lang), kBackendLimit);
  // The body is built before the credential is checked; without a token the request is dropped and
  // never sent.
  auto cred = request_credential(app);
  if (!cred) return fail(cred.error());
  attach_credential(req, *cred, app);
  return req;
}

Result<ProcessResponse> run_process_request(const net::HttpRequest& req) {
  auto reply = net::send_staged(req);
  if (!reply) {
    const bool body = reply.error().stage == net::FailureStage::Body;
    return fail(AppError::cloud((body ? "Response error: " : "Network error: ") + reply.error().message));
  }
  if (!reply->is_success()) return fail(AppError::cloud(api_error_text(*reply, true)));
  auto parsed = read_process_response(reply->body);
  if (!parsed)
    return fail(AppError::cloud("Parse error: " + parsed.error() + " \u2014 body: " + body_excerpt(reply->body)));
  // The count is of UTF-8 characters, not bytes: "héllo" logs 5 though it is 6 bytes.
  log()->info("[Cloud] Processing complete, got {} chars", utf8::char_count(parsed->processed_text));
  return std::move(*parsed);
}

Result<ProcessResponse> process_with_cloud(const shell::AppHandle& app, const std::string& text,
                                           const std::string& mode, const std::string& provider,
                                           const std::string& model, const std::optional<std::string>& system_prompt,
                                           const std::optional<std::string>& language) {
  // Only the mode, provider and model are logged, never the text.
  log()->info("[Cloud] Sending for processing: mode={}, provider={}, model={}", mode, provider, model);
  auto req = build_process_request(app, text, mode, provider, model, system_prompt, language);
  if (!req) return fail(req.error());
  return run_process_request(*req);
}

}  // namespace cloud
