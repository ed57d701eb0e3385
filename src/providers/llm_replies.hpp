#pragma once
// The reply records of the OpenAI chat-completions and Anthropic messages services, read strictly:
// only the listed keys are looked at, and a reply that does not fit is refused with the reader's
// message.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/strict_reader.hpp"

namespace providers {

struct OpenAiMessage {
  std::string role;
  std::string content;
};
struct OpenAiChoice {
  OpenAiMessage message;
};
struct OpenAiUsage {
  std::uint32_t prompt_tokens = 0;
  std::uint32_t completion_tokens = 0;
  std::uint32_t total_tokens = 0;
};
struct OpenAiResponse {
  std::vector<OpenAiChoice> choices;
  std::string model;
  std::optional<OpenAiUsage> usage;
};

struct AnthropicContent {
  std::string text;
};
struct AnthropicUsage {
  std::uint32_t input_tokens = 0;
  std::uint32_t output_tokens = 0;
};
struct AnthropicResponse {
  std::vector<AnthropicContent> content;
  std::string model;
  std::optional<AnthropicUsage> usage;
};

json_read::Read<OpenAiResponse> read_openai_response(std::string_view body);
json_read::Read<AnthropicResponse> read_anthropic_response(std::string_view body);

}  // namespace providers
