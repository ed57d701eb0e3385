#include "cloud/backend_reply.hpp"

#include "core/utf8.hpp"

namespace cloud {

namespace {
bool has_header(const net::HttpResponse& r, std::string_view name) {
  for (const auto& [n, v] : r.headers)
    if (n == name) return true;
  return false;
}
bool usable(std::string_view v) {
  for (unsigned char c : v)
    if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) return false;
  return true;
}
}  // namespace

std::optional<std::string> request_id(const net::HttpResponse& reply) {
  std::string value;
  if (has_header(reply, "x-request-id")) value = reply.header("x-request-id");
  else if (has_header(reply, "cf-ray")) value = reply.header("cf-ray");
  else return std::nullopt;
  if (!usable(value)) return std::nullopt;
  return value;
}

std::string body_excerpt(std::string_view body, std::size_t max_bytes) {
  if (body.size() <= max_bytes) return std::string(body);
  std::size_t end = max_bytes;
  // Step back over continuation bytes to the start of the character that straddles the cut…
  std::size_t start = end;
  while (start > 0 && utf8::is_continuation(static_cast<unsigned char>(body[start]))) --start;
  // …and keep it only when it ends at or before the cut (body[end] then begins a new character).
  if (start != end) end = start;
  return std::string(body.substr(0, end));
}

std::string status_with_reason(long status) {
  const auto phrase = net::reason_phrase(status);
  return std::to_string(status) + " " + (phrase.empty() ? std::string("<unknown status code>") : std::string(phrase));
}

std::string api_error_text(const net::HttpResponse& reply, bool with_request_id) {
  std::string prefix;
  if (with_request_id)
    if (auto id = request_id(reply)) prefix = "req_id=" + *id + " ";
  return prefix + "API error (" + status_with_reason(reply.status) + "): " + reply.body;
}

}  // namespace cloud
