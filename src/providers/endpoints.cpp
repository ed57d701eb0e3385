/*
 * Picks the address each service request goes to. An environment override is taken only when it
 * passes the loopback check; otherwise the built-in base is kept and a warning is logged.
 */
#include "providers/endpoints.hpp"

#include <cctype>
#include <cstdlib>
#include <string>

#include "logging/logger.hpp"

namespace providers {

namespace {

bool is_ipv4_loopback(std::string_view host) {
  int parts = 0;
  std::size_t i = 0;
  int first = -1;
  while (i <= host.size()) {
    std::size_t j = i;
    while (j < host.size() && host[j] >= '0' && host[j] <= '9') ++j;
    if (j == i || j - i > 3) return false;
    const int v = std::stoi(std::string(host.substr(i, j - i)));
    if (v > 255) return false;
    if (parts == 0) first = v;
    ++parts;
    if (j == host.size()) break;
    if (host[j] != '.') return false;
    i = j + 1;
  }
  return parts == 4 && first == 127;
}

}  // namespace

bool is_loopback_base(std::string_view url) {
  // Control bytes, spaces, bytes above 0x7e and backslashes reject the address before any parsing.
  for (unsigned char c : url)
    if (c <= 0x20 || c >= 0x7f || c == '\\') return false;
  std::string_view rest;
  if (url.starts_with("http://")) rest = url.substr(7);
  else if (url.starts_with("https://")) rest = url.substr(8);
  else return false;
  const auto end = rest.find_first_of("/?#");
  if (end != std::string_view::npos && rest[end] != '/') return false;  // only a path may follow
  std::string_view authority = rest.substr(0, end);
  // An '@' anywhere in the authority is refused, so "localhost@other" cannot pass as localhost.
  if (authority.find('@') != std::string_view::npos) return false;
  std::string_view host = authority, port;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(1, close - 1);
    port = authority.substr(close + 1);
    if (host != "::1") return false;
  } else {
    const auto colon = authority.find(':');
    if (colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon);
    }
    std::string lower(host);
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (lower != "localhost" && !is_ipv4_loopback(lower)) return false;
  }
  if (!port.empty()) {
    // A port is a colon and at least one digit; ":" alone or ":80a" fails, and the number of
    // digits is not limited.
    if (port.size() < 2 || port[0] != ':') return false;
    for (char ch : port.substr(1))
      if (ch < '0' || ch > '9') return false;
  }
  return true;
}

std::string endpoint(Service s) {
  const bool openai = s == Service::OpenAi;
  std::string base = openai ? kOpenAiBuiltInBase : kAnthropicBuiltInBase;
  // An unset or empty variable leaves the built-in base in place.
  if (const char* v = std::getenv(openai ? kOpenAiBaseVar : kAnthropicBaseVar); v && *v) {
    if (is_loopback_base(v)) {
      base = v;
    } else {
      logging::get("sayloom_lib::providers")
          ->warn("[Providers] Ignoring {}: only loopback addresses may replace the built-in one",
                 openai ? kOpenAiBaseVar : kAnthropicBaseVar);
    }
  }
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + (openai ? "/v1/chat/completions" : "/v1/messages");
}

}  // namespace providers
