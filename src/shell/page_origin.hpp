#pragma once
// The pages' own origin and the rules for where a page may go.
#include <string>
#include <string_view>

namespace shell {

// The URI scheme that serves the embedded asset set (not the "sayloom" deep-link scheme).
inline constexpr std::string_view kPageScheme = "sayloom-app";
inline constexpr std::string_view kPageOrigin = "sayloom-app://localhost";

// "sayloom-app://localhost/index.html" for the page name "index.html".
std::string page_url(std::string_view page);
// Whether a URI is one of the embedded pages (same scheme and host, nothing else).
bool is_embedded_page_uri(std::string_view uri);
// The asset key a page URI asks for ("/index.html"); "/" asks for "/index.html".
std::string asset_key_of(std::string_view path);
// Only https links leave the application, and only to the system's URL opener.
bool is_openable_link(std::string_view uri);
// The content type of an asset by its extension.
std::string content_type_of(std::string_view key);

}  // namespace shell
