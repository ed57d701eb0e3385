#pragma once
// The pages' content-security policy: the configured one-line policy, and its per-load extension
// with fresh nonces and the script hashes of the asset set.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// The https origins the policy admits besides the pages' own (each without a path).
struct WebOrigins {
  std::string model_host;
  std::string identity_signin;
  std::string identity_token;
  std::string identity_oauth;
  std::string cloud_functions;
  std::string web_service;
  std::string asset_origin;  // the origin under which the webview would serve the "asset:" scheme
};

// "default-src 'self'; connect-src …; img-src …; style-src 'self' 'unsafe-inline'".
std::string configured_policy(const WebOrigins& origins);

// Placeholders a page puts where a fresh nonce belongs (a nonce attribute of an inline element).
inline constexpr std::string_view kScriptNoncePlaceholder = "__SAYLOOM_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__SAYLOOM_STYLE_NONCE__";

struct PreparedPage {
  std::string html;
  std::string policy;
};

// Replaces every placeholder by a value of new_nonce() and extends the policy: "script-src" gains
// 'self', one 'nonce-…' per replaced script placeholder, the global script hashes and the page's
// inline-script hashes; "style-src" gains the style nonces. A directive nothing applies to stays.
PreparedPage prepare_page(std::string html, std::string_view policy, const std::vector<std::string>& global_script_hashes,
                          const std::vector<std::string>& inline_script_hashes,
                          const std::function<std::string()>& new_nonce);

// 16 random bytes from the system's generator, Base64.
std::string random_nonce();

}  // namespace shell
