/*
 * Reads the two services' reply bodies with the strict JSON reader. read_struct fills each record
 * from a list of named fields, each bound to an output member and a reader for its value, and the
 * first failure becomes the returned error. Nested records use the per-type readers in the
 * anonymous namespace.
 */
#include "providers/llm_replies.hpp"

namespace providers {

using json_read::Field;
using json_read::Node;
using json_read::Read;

namespace {

// Shorthand for json_read::into: binds a key name, whether the key must be present, the member to
// fill and the reader for its value.
constexpr auto field = [](auto name, bool required, auto& out, auto reader) {
  return json_read::into(name, required, out, reader);
};

Read<OpenAiMessage> read_message(const Node& n) {
  OpenAiMessage m;
  auto ok = json_read::read_struct(n, "struct OpenAiMessage",
                                   {field("role", true, m.role, json_read::read_string),
                                    field("content", true, m.content, json_read::read_string)});
  if (!ok) return std::unexpected(ok.error());
  return m;
}

Read<OpenAiChoice> read_choice(const Node& n) {
  OpenAiChoice c;
  auto ok = json_read::read_struct(n, "struct OpenAiChoice", {field("message", true, c.message, read_message)});
  if (!ok) return std::unexpected(ok.error());
  return c;
}

Read<std::optional<OpenAiUsage>> read_openai_usage(const Node& n) {
  // A JSON null usage is read as absent rather than as an error; a present object must carry all
  // three counts as u32 values.
  if (n.kind == Node::Kind::Null) return std::optional<OpenAiUsage>{};
  OpenAiUsage u;
  auto ok = json_read::read_struct(n, "struct OpenAiUsage",
                                   {field("prompt_tokens", true, u.prompt_tokens, json_read::read_u32),
                                    field("completion_tokens", true, u.completion_tokens, json_read::read_u32),
                                    field("total_tokens", true, u.total_tokens, json_read::read_u32)});
  if (!ok) return std::unexpected(ok.error());
  return std::optional<OpenAiUsage>{u};
}

Read<AnthropicContent> read_content(const Node& n) {
  AnthropicContent c;
  auto ok = json_read::read_struct(n, "struct AnthropicContent", {field("text", true, c.text, json_read::read_string)});
  if (!ok) return std::unexpected(ok.error());
  return c;
}

Read<std::optional<AnthropicUsage>> read_anthropic_usage(const Node& n) {
  if (n.kind == Node::Kind::Null) return std::optional<AnthropicUsage>{};
  AnthropicUsage u;
  auto ok = json_read::read_struct(n, "struct AnthropicUsage",
                                   {field("input_tokens", true, u.input_tokens, json_read::read_u32),
                                    field("output_tokens", true, u.output_tokens, json_read::read_u32)});
  if (!ok) return std::unexpected(ok.error());
  return std::optional<AnthropicUsage>{u};
}

}  // namespace

Read<OpenAiResponse> read_openai_response(std::string_view body) {
  auto doc = json_read::parse(body);
  if (!doc) return std::unexpected(doc.error());
  OpenAiResponse r;
  // The element reader is wrapped in a std::function before read_list gets it. The lambda below
  // captures it by reference, so it must live until read_struct returns, as it does here.
  std::function<Read<OpenAiChoice>(const Node&)> choice = read_choice;
  auto ok = json_read::read_struct(
      *doc, "struct OpenAiResponse",
      {field("choices", true, r.choices, [&](const Node& n) { return json_read::read_list(n, choice); }),
       field("model", true, r.model, json_read::read_string),
       field("usage", false, r.usage, read_openai_usage)});
  if (!ok) return std::unexpected(ok.error());
  return r;
}

Read<AnthropicResponse> read_anthropic_response(std::string_view body) {
  auto doc = json_read::parse(body);
  if (!doc) return std::unexpected(doc.error());
  AnthropicResponse r;
  std::function<Read<AnthropicContent>(const Node&)> content = read_content;
  // Same shape as the OpenAI reader: content and model are required, and usage is optional or
  // null.
  auto ok = json_read::read_struct(
      *doc, "struct AnthropicResponse",
      {field("content", true, r.content, [&](const Node& n) { return json_read::read_list(n, content); }),
       field("model", true, r.model, json_read::read_string),
       field("usage", false, r.usage, read_anthropic_usage)});
  if (!ok) return std::unexpected(ok.error());
  return r;
}

}  // namespace providers
