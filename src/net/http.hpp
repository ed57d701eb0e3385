#pragma once
// One thin wrapper over libcurl: a client per request, connect and total time limits, headers in
// the order given, the status with its standard reason phrase, proxies from the environment.
// Header values holding CR, LF or another control byte are refused before anything is sent.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/app_error.hpp"

namespace net {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::string body;
  std::chrono::milliseconds connect_timeout{10000};
  std::chrono::milliseconds total_timeout{30000};  // 0: no total limit (long downloads)
  std::chrono::seconds stall_timeout{0};            // >0: abort when no byte arrives for this long
  std::string user_agent;                          // empty: none sent
  bool follow_redirects = true;
  bool https_only = false;  // refuse http, for the request and every redirect
  std::string ca_file;      // empty: the system's trust store
};

struct HttpResponse {
  long status = 0;
  std::string reason;  // the standard reason phrase of the status ("OK", "Not Found")
  Headers headers;     // names lower-cased, in arrival order
  std::string body;
  // "404 Not Found"
  std::string status_line() const { return std::to_string(status) + (reason.empty() ? "" : " " + reason); }
  bool is_success() const { return status >= 200 && status < 300; }
  // The first header of that (lower-case) name, or empty.
  std::string header(std::string_view name) const;
};

// Called for each chunk of the body as it arrives; returning false aborts the transfer.
// total is the Content-Length, or -1 when the server sent none.
using BodySink = std::function<bool(std::string_view chunk, std::int64_t total)>;
// Called once the status and headers are known, before the first body chunk; false aborts.
using HeadSink = std::function<bool(const HttpResponse& head)>;

// Sends the request and buffers the whole body. Transport failures (connect, time-out, TLS, a bad
// header value) are AppError::Network with the client's message.
// A POST of a JSON body, the content type its first header; one limit for connecting and in all.
HttpRequest json_post(std::string url, std::string body, std::chrono::milliseconds limit);

Result<HttpResponse> send(const HttpRequest& req);

// Streams the body to the sink instead of buffering it (model downloads).
Result<HttpResponse> send_streaming(const HttpRequest& req, const HeadSink& on_head, const BodySink& on_body);

// The standard reason phrase for a status code, or empty for an unknown one.
std::string_view reason_phrase(long status);

// True when a header value holds no CR, LF or other control byte (tab is allowed).
bool is_valid_header_value(std::string_view value);

// Percent-encodes a query component (RFC 3986 unreserved characters pass unchanged).
std::string url_encode(std::string_view s);

}  // namespace net
