/*
 * String helpers around kPageOrigin: building and recognising embedded page addresses, mapping a
 * request path to an asset key, vetting links before they are opened outside, and picking a
 * content type from a key's extension.
 */
#include "shell/page_origin.hpp"

#include <algorithm>
#include <cctype>

namespace shell {

std::string page_url(std::string_view page) {
  std::string url(kPageOrigin);
  // "index.html" and "/index.html" both give kPageOrigin + "/index.html"; an empty page gives the
  // origin plus "/".
  if (page.empty() || page.front() != '/') url += '/';
  return url + std::string(page);
}

bool is_embedded_page_uri(std::string_view uri) {
  // The slash is required, so the bare origin, or an address merely starting with the same
  // characters, does not match.
  const std::string prefix = std::string(kPageOrigin) + "/";
  return uri.substr(0, prefix.size()) == prefix;
}

std::string asset_key_of(std::string_view path) {
  // Query and fragment are cut: "app.js?v=2#x" gives "/app.js"; "", "/" and "?x" all give
  // "/index.html".
  std::string key(path.substr(0, path.find_first_of("?#")));
  if (key.empty() || key == "/") return "/index.html";
  if (key.front() != '/') key.insert(key.begin(), '/');
  return key;
}

bool is_openable_link(std::string_view uri) {
  constexpr std::string_view https = "https://";
  if (uri.size() <= https.size()) return false;
  for (std::size_t i = 0; i < https.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(uri[i])) != https[i]) return false;
  // No control bytes or blanks: the address is passed on as one argument as it is.
  return std::none_of(uri.begin(), uri.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

std::string content_type_of(std::string_view key) {
  // Matching is case-sensitive and uses the last dot anywhere in the key: "logo.PNG" and
  // "/v1.2/data" both fall to application/octet-stream.
  const auto dot = key.rfind('.');
  const std::string ext = dot == std::string_view::npos ? "" : std::string(key.substr(dot + 1));
  if (ext == "html") return "text/html; charset=utf-8";
  if (ext == "js" || ext == "mjs") return "text/javascript; charset=utf-8";
  if (ext == "css") return "text/css; charset=utf-8";
  if (ext == "json") return "application/json";
  if (ext == "png") return "image/png";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "ico") return "image/x-icon";
  if (ext == "woff2") return "font/woff2";
  if (ext == "wasm") return "application/wasm";
  return "application/octet-stream";
}

}  // namespace shell
