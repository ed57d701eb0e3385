#pragma once
// The two direct clients: one request to OpenAI chat completions or Anthropic messages with the
// user's key, a new HTTP client each time, the reply read strictly into a ProcessingResult.
#include <chrono>
#include <string>

#include "core/app_error.hpp"
#include "net/http.hpp"
#include "providers/endpoints.hpp"
#include "providers/processing_result.hpp"

namespace providers {

inline constexpr const char* kOpenAiModel = "gpt-4o-mini";
inline constexpr const char* kAnthropicModel = "claude-sonnet-4-20250514";
inline constexpr std::chrono::seconds kConnectLimit{10};
inline constexpr std::chrono::seconds kExchangeLimit{60};

// The compact body with sorted keys.
std::string openai_body(const std::string& system_prompt, const std::string& text);
std::string anthropic_body(const std::string& system_prompt, const std::string& text);

// The prepared POST: address, headers in their fixed order (authentication first), body, limits.
net::HttpRequest build_request(Service s, const std::string& api_key, const std::string& system_prompt,
                               const std::string& text);

// Sends a prepared request and reads the reply; every failure is an AppError::Provider whose text
// begins with the service's name.
Result<ProcessingResult> run_exchange(Service s, const net::HttpRequest& req, const std::string& mode);

}  // namespace providers
