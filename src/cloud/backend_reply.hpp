#pragma once
// Pieces shared by the backend requests' error texts.
#include <optional>
#include <string>
#include <string_view>

#include "net/http.hpp"

namespace cloud {

// "x-request-id" when the reply has it, else "cf-ray"; the chosen value counts only when every
// byte is visible ASCII or a tab. An unusable "x-request-id" hides "cf-ray".
std::optional<std::string> request_id(const net::HttpResponse& reply);

// The body whole when it has at most max_bytes, else its first max_bytes, cut back so no UTF-8
// character is split.
std::string body_excerpt(std::string_view body, std::size_t max_bytes = 200);

// "{req_id=… }API error (401 Unauthorized): {body}"
std::string api_error_text(const net::HttpResponse& reply, bool with_request_id);

// "401 Unauthorized", or "599 <unknown status code>" for a code without a standard phrase.
std::string status_with_reason(long status);

}  // namespace cloud
