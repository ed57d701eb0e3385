#pragma once
// The built-in addresses of the two language-model services. Tests may point a service at a
// server on this machine, and only there: an override naming any other host is ignored, so a
// user's key can never be sent anywhere but the real service or a loopback address.
#include <string>
#include <string_view>

namespace providers {

enum class Service { OpenAi, Anthropic };

inline constexpr const char* kOpenAiBaseVar = "SAYLOOM_OPENAI_BASE_URL";
inline constexpr const char* kAnthropicBaseVar = "SAYLOOM_ANTHROPIC_BASE_URL";
inline constexpr const char* kOpenAiBuiltInBase = "https://api.openai.com";
inline constexpr const char* kAnthropicBuiltInBase = "https://api.anthropic.com";

// True for "http(s)://" followed by 127.0.0.0/8, [::1] or localhost, an optional port and
// nothing else but a path; no user part, no other host.
bool is_loopback_base(std::string_view url);

// The full request address: the base (override or built-in) and the service's path.
std::string endpoint(Service s);

}  // namespace providers
