/*
 * Runs one HTTP request per call through a fresh libcurl easy handle, either buffering the body or
 * handing it to caller sinks. perform checks the header text, sets the options and drives the
 * header and write callbacks, which share a Transfer. on_header collects the headers of the
 * current response and, at its blank line, passes the final status and headers to deliver_head.
 * on_write delivers the head first if that has not happened, then streams or appends the body. A
 * sink returning false makes its callback return 0, which libcurl reports as a write error, and
 * perform then returns the partial response.
 */
#include "net/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace net {

namespace {

void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Per-request state that both callbacks reach through their user pointer; it lives on perform's
// stack for the whole transfer.
struct Transfer {
  HttpResponse response;
  const HeadSink* on_head = nullptr;
  const BodySink* on_body = nullptr;
  // Set on the first delivery, so the head sink runs at most once even though several paths reach
  // deliver_head.
  bool head_delivered = false;
  bool aborted_by_sink = false;
  // Stays -1 until a parsable Content-Length arrives.
  std::int64_t content_length = -1;
  bool follow_redirects = true;
  CURL* curl = nullptr;
};

bool deliver_head(Transfer* t);

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string trim(std::string s) {
  auto not_space = [](unsigned char c) { return !std::isspace(c); };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), not_space));
  s.erase(std::find_if(s.rbegin(), s.rend(), not_space).base(), s.end());
  return s;
}

size_t on_header(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  // libcurl passes one header line per call, with its line ending.
  std::string line(data, size * n);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response (after a redirect or a 100 Continue) starts over.
    t->response.headers.clear();
    t->content_length = -1;
    return size * n;
  }
  if (line == "\r\n" || line == "\n") {
    // End of one response's headers: the status is known now, before any body byte. Interim
    // replies and redirects that will be followed are not the reply the caller waits for.
    long status = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    // A 3xx counts as a redirect only when redirects are followed and the reply carries a Location
    // header; a 304 without one is delivered like any final reply. 1xx replies are skipped by the
    // status check.
    const bool redirect = t->follow_redirects && status >= 300 && status < 400 && !t->response.header("location").empty();
    if (status >= 200 && !redirect && !deliver_head(t)) return 0;
    return size * n;
  }
  const auto colon = line.find(':');
  if (colon == std::string::npos) return size * n;
  auto name = lower(trim(line.substr(0, colon)));
  auto value = trim(line.substr(colon + 1));
  if (name == "content-length") {
    try {
      // stoll reads a leading number, so "12abc" gives 12, while "abc" or an overflowing value
      // throws and leaves -1.
      t->content_length = std::stoll(value);
    } catch (...) {
      t->content_length = -1;
    }
  }
  t->response.headers.emplace_back(std::move(name), std::move(value));
  return size * n;
}

bool deliver_head(Transfer* t) {
  if (t->head_delivered) return true;
  t->head_delivered = true;
  long status = 0;
  curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
  t->response.status = status;
  t->response.reason = std::string(reason_phrase(status));
  // The status and reason are stored before the sink sees the head, so a rejected response still
  // carries them back to the caller.
  if (t->on_head && !(*t->on_head)(t->response)) {
    t->aborted_by_sink = true;
    return false;
  }
  return true;
}

size_t on_write(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t len = size * n;
  // Covers bodies whose head was not delivered at the headers' blank line. Returning 0 makes
  // libcurl stop with a write error.
  if (!deliver_head(t)) return 0;
  if (t->on_body) {
    if (!(*t->on_body)(std::string_view(data, len), t->content_length)) {
      t->aborted_by_sink = true;
      return 0;
    }
  } else {
    // Without a body sink the whole body is buffered in the response.
    t->response.body.append(data, len);
  }
  return len;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

Result<HttpResponse> perform(const HttpRequest& req, const HeadSink* on_head, const BodySink* on_body) {
  for (const auto& [name, value] : req.headers) {
    // Names are checked like values and may not hold a colon, so a name such as "X-A: b" is
    // refused before any handle is made.
    if (!is_valid_header_value(value) || !is_valid_header_value(name) || name.find(':') != std::string::npos)
      return fail(AppError::network("builder error: invalid header value for " + name));
  }
  if (!is_valid_header_value(req.user_agent)) return fail(AppError::network("builder error: invalid user agent"));
  global_init_once();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return fail(AppError::network("could not create an HTTP client"));
  Transfer t;
  t.on_head = on_head;
  t.on_body = on_body;
  t.curl = curl.get();
  t.follow_redirects = req.follow_redirects;
  char errbuf[CURL_ERROR_SIZE] = {0};

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  // Keeps libcurl from using signals, which is needed when transfers run on several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(req.connect_timeout.count()));
  // A total limit of 0 means libcurl sets no total limit.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(req.total_timeout.count()));
  if (req.stall_timeout.count() > 0) {
    // Aborts when fewer than one byte per second arrives for stall_timeout seconds.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(req.stall_timeout.count()));
  }
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, req.follow_redirects ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  // The same list applies to redirects, so https_only also refuses a redirect to http.
  const char* protocols = req.https_only ? "https" : "http,https";
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  if (!req.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, req.ca_file.c_str());
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_write);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");  // accept what libcurl can decode
  if (!req.user_agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, req.user_agent.c_str());

  if (req.method == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else if (req.method == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, req.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
  } else {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    if (!req.body.empty()) {
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, req.body.data());
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
    }
  }

  std::unique_ptr<curl_slist, SlistDeleter> list;
  curl_slist* raw = nullptr;
  // Header lines go out in the given order. The list must stay alive until curl_easy_perform
  // returns.
  for (const auto& [name, value] : req.headers) raw = curl_slist_append(raw, (name + ": " + value).c_str());
  // libcurl adds these on its own unless told not to; our callers set what they need.
  raw = curl_slist_append(raw, "Expect:");
  list.reset(raw);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());

  const CURLcode rc = curl_easy_perform(c);
  // Makes sure a finished transfer has its status and reason set and its head sink called, even
  // when neither callback delivered the head.
  if (rc == CURLE_OK) deliver_head(&t);
  // A sink's refusal surfaces as CURLE_WRITE_ERROR. The response gathered so far is returned as a
  // success, so the caller can still read its status.
  if (t.aborted_by_sink && rc == CURLE_WRITE_ERROR) return t.response;  // the caller stopped it
  if (rc != CURLE_OK) {
    // The error buffer holds libcurl's detailed message when it wrote one; otherwise the generic
    // text for the code is used.
    std::string msg = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    if (rc == CURLE_OPERATION_TIMEDOUT) msg = "operation timed out: " + msg;
    return fail(AppError::network("error sending request for url (" + req.url + "): " + msg));
  }
  return t.response;
}

}  // namespace

// A linear scan that returns the first match. Names are compared exactly and stored names are
// lower-cased, so callers pass lower-case names.
std::string HttpResponse::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (n == name) return v;
  return {};
}

Result<HttpResponse> send(const HttpRequest& req) { return perform(req, nullptr, nullptr); }

Result<HttpResponse> send_streaming(const HttpRequest& req, const HeadSink& on_head, const BodySink& on_body) {
  return perform(req, &on_head, &on_body);
}

bool is_valid_header_value(std::string_view value) {
  for (unsigned char ch : value)
    if ((ch < 0x20 && ch != '\t') || ch == 0x7f) return false;
  return true;
}

std::string url_encode(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char ch : s) {
    if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.' || ch == '~') out.push_back(static_cast<char>(ch));
    else {
      out.push_back('%');
      // Each other byte becomes %XY in upper-case hex: a space (0x20) gives "%20" and '/' (0x2F)
      // gives "%2F".
      out.push_back(hex[ch >> 4]);
      out.push_back(hex[ch & 15]);
    }
  }
  return out;
}

std::string_view reason_phrase(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    // Unlisted codes give an empty phrase, which status_line then leaves off, printing only the
    // number.
    default: return "";
  }
}

HttpRequest json_post(std::string url, std::string body, std::chrono::milliseconds limit) {
  HttpRequest req;
  req.method = "POST";
  req.url = std::move(url);
  req.connect_timeout = limit;
  req.total_timeout = limit;
  // Replaces any headers, so Content-Type is the only one until the caller adds more.
  req.headers = {{"Content-Type", "application/json"}};
  req.body = std::move(body);
  return req;
}

}  // namespace net
