/*
 * Builds and runs one direct request to OpenAI or Anthropic. The body is JSON text and the key
 * travels in the service's own header. The reply is mapped into a ProcessingResult carrying the
 * service's token counts.
 */
#include "providers/llm_clients.hpp"

#include <nlohmann/json.hpp>

#include "cloud/backend_reply.hpp"
#include "net/staged_send.hpp"
#include "providers/llm_replies.hpp"

namespace providers {

std::string openai_body(const std::string& system_prompt, const std::string& text) {
  // nlohmann::json keeps object keys sorted, so dump() gives
  // {"messages":[...],"model":"gpt-4o-mini","temperature":0.3} with no spaces; the system prompt
  // goes in as the first message.
  nlohmann::json body = {
      {"messages", nlohmann::json::array({{{"content", system_prompt}, {"role", "system"}},
                                          {{"content", text}, {"role", "user"}}})},
      {"model", kOpenAiModel},
      {"temperature", 0.3},
  };
  return body.dump();
}

std::string anthropic_body(const std::string& system_prompt, const std::string& text) {
  // Anthropic takes the system prompt as a top-level field rather than as a message, and the
  // request caps output at 4096 tokens through max_tokens.
  nlohmann::json body = {
      {"max_tokens", 4096},
      {"messages", nlohmann::json::array({{{"content", text}, {"role", "user"}}})},
      {"model", kAnthropicModel},
      {"system", system_prompt},
  };
  return body.dump();
}

net::HttpRequest build_request(Service s, const std::string& api_key, const std::string& system_prompt,
                               const std::string& text) {
  net::HttpRequest req;
  req.method = "POST";
  req.url = endpoint(s);
  req.connect_timeout = kConnectLimit;
  req.total_timeout = kExchangeLimit;
  // The key goes to this one address only, never on to wherever a redirect points.
  req.follow_redirects = false;
  if (s == Service::OpenAi) {
    // OpenAI takes the key as a bearer token; Anthropic takes it unchanged in x-api-key, next to a
    // fixed API version header.
    req.headers = {{"Authorization", "Bearer " + api_key}, {"Content-Type", "application/json"}};
    req.body = openai_body(system_prompt, text);
  } else {
    req.headers = {{"x-api-key", api_key}, {"anthropic-version", "2023-06-01"}, {"Content-Type", "application/json"}};
    req.body = anthropic_body(system_prompt, text);
  }
  return req;
}

Result<ProcessingResult> run_exchange(Service s, const net::HttpRequest& req, const std::string& mode) {
  const std::string name = s == Service::OpenAi ? "OpenAI" : "Anthropic";
  auto reply = net::send_staged(req);
  if (!reply) {
    // A failure while reading the body becomes a response error; a failure at any earlier stage
    // becomes a request failure.
    const bool body = reply.error().stage == net::FailureStage::Body;
    return fail(AppError::provider(name + (body ? " response error: " : " request failed: ") + reply.error().message));
  }
  // A non-success status becomes an error carrying the status text and the raw reply body.
  if (!reply->is_success())
    return fail(AppError::provider(name + " API error (" + cloud::status_with_reason(reply->status) +
                                   "): " + reply->body));
  ProcessingResult r;
  r.mode = mode;
  if (s == Service::OpenAi) {
    auto parsed = read_openai_response(reply->body);
    if (!parsed) return fail(AppError::provider(name + " parse error: " + parsed.error()));
    // An empty choices or content list leaves processed_text empty rather than failing.
    if (!parsed->choices.empty()) r.processed_text = parsed->choices.front().message.content;
    r.provider = "openai";
    r.model = parsed->model;
    // Without usage in the reply all four counts stay empty, and written_form writes them as null.
    if (parsed->usage) {
      r.input_tokens = parsed->usage->prompt_tokens;
      r.output_tokens = parsed->usage->completion_tokens;
      r.tokens_used = parsed->usage->total_tokens;
      r.total_tokens = parsed->usage->total_tokens;
    }
  } else {
    auto parsed = read_anthropic_response(reply->body);
    if (!parsed) return fail(AppError::provider(name + " parse error: " + parsed.error()));
    if (!parsed->content.empty()) r.processed_text = parsed->content.front().text;
    r.provider = "anthropic";
    r.model = parsed->model;
    if (parsed->usage) {
      r.input_tokens = parsed->usage->input_tokens;
      r.output_tokens = parsed->usage->output_tokens;
      // The sum of two u32 counts may not fit; it saturates rather than wrapping round.
      const std::uint64_t sum = std::uint64_t{parsed->usage->input_tokens} + parsed->usage->output_tokens;
      const auto total = static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, UINT32_MAX));
      r.tokens_used = total;
      r.total_tokens = total;
    }
  }
  return r;
}

}  // namespace providers
