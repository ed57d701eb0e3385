/*
 * Routes one rewrite request by provider name. The two direct services get the stored key and a
 * direct exchange, the backend provider goes through cloud::process_with_cloud, and any other name
 * fails.
 */
#include "providers/process_text.hpp"

#include "cloud/process_with_cloud.hpp"
#include "providers/api_keys.hpp"
#include "providers/llm_clients.hpp"
#include "providers/system_prompt.hpp"

namespace providers {

Result<ProcessingResult> process_text(const shell::AppHandle& app, const std::string& provider,
                                      const std::string& mode, const std::string& text,
                                      const std::optional<std::string>& language) {
  // The prompt is built before the provider is checked, so it is computed even for an unknown
  // provider.
  const std::string prompt = build_system_prompt(app, mode, language);
  const bool custom = mode.starts_with("custom-");
  if (provider == "openai" || provider == "anthropic") {
    auto key = get_api_key(app, provider);
    if (!key) return fail(key.error());
    const Service s = provider == "openai" ? Service::OpenAi : Service::Anthropic;
    return run_exchange(s, build_request(s, *key, prompt, text), mode);
  }
  if (provider == "sayloom") {
    // Only a "custom-" mode sends the locally built prompt; for every other mode the prompt
    // argument is empty.
    auto reply = cloud::process_with_cloud(app, text, mode, "", "", custom ? std::optional(prompt) : std::nullopt,
                                           language);
    if (!reply) return fail(reply.error());
    ProcessingResult r;
    r.processed_text = reply->processed_text;
    r.mode = reply->mode;
    r.provider = "sayloom";
    r.model = reply->model;
    r.tokens_used = reply->tokens_used;
    r.input_tokens = reply->input_tokens;
    r.output_tokens = reply->output_tokens;
    // total_tokens is filled from tokens_used, as the OpenAI path fills both from one total.
    r.total_tokens = reply->tokens_used;
    return r;
  }
  return fail(AppError::provider("Unknown provider: " + provider));
}

}  // namespace providers
