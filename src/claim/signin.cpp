/*
 * Opens the browser sign-in and polls the backend for the claim token that sign-in produced.
 * Opening the page sets the sign-in mark that consent checks, and a poll that gets a token clears
 * it before claiming with that token, so a later link needs the user's OK again.
 */
#include "claim/signin.hpp"

#include "claim/claim_link.hpp"
#include "claim/claim_request.hpp"
#include "claim/consent.hpp"
#include "cloud/backend_reply.hpp"
#include "cloud/backend_url.hpp"
#include "net/staged_send.hpp"
#include "platform/url_opener.hpp"

namespace claim {

std::string form_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Bytes are read unsigned so a UTF-8 byte such as 0xC3 indexes kHex correctly and becomes "%C3";
  // for example " a/" encodes as "+a%2F".
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
        c == '.' || c == '_') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

Result<std::string> open_signin_browser(const shell::AppHandle& app, const std::optional<std::string>& nonce) {
  // The mark is set before the browser is tried and stays set when opening fails.
  note_signin_opened(app);
  const std::string url = get_signin_url(nonce);
  // On failure the error text carries the address so the user can open it by hand.
  if (auto opened = platform::url_opener()->open({"xdg-open", url}); !opened)
    return fail(AppError::cloud("Failed to open browser: " + opened.error() + ". Open manually: " + url));
  return url;
}

net::HttpRequest build_poll_request(const std::string& nonce) {
  net::HttpRequest req;
  req.method = "GET";
  req.url = cloud::backend_url() + "/api/claim/poll?nonce=" + form_encode(nonce);
  req.connect_timeout = kPollLimit;
  req.total_timeout = kPollLimit;
  return req;
}

Result<std::optional<ClaimResult>> poll_claim_by_nonce(const shell::AppHandle& app, const std::string& nonce) {
  // A nonce under kMinNonceBytes bytes is refused before any request is made.
  if (nonce.size() < kMinNonceBytes) return fail(AppError::auth("nonce is too short"));
  auto reply = net::send_staged(build_poll_request(nonce));
  long status = 0;
  std::string body;
  std::optional<std::string> body_failure;
  if (reply) {
    status = reply->status;
    body = std::move(reply->body);
  } else if (reply.error().stage == net::FailureStage::Body) {
    status = reply.error().status;
    body_failure = reply.error().message;
  } else {
    return fail(AppError::cloud("Poll request failed: " + reply.error().message));
  }
  if (status == 404) return std::optional<ClaimResult>{};
  if (status == 410) return fail(AppError::cloud("Claim no longer available: " + body));
  if (status < 200 || status >= 300) return fail(AppError::cloud("HTTP " + cloud::status_with_reason(status) + ": " + body));
  if (body_failure) return fail(AppError::cloud("Invalid poll response: " + *body_failure));
  auto ok = read_poll_ok(body);
  if (!ok) return fail(AppError::cloud("Invalid poll response: " + ok.error()));
  // The sign-in this page was opened for has produced its claim: no later link rides on it.
  clear_signin_pending(app);
  // The mark is already cleared even when this claim then fails.
  auto claimed = claim_with_token(app, ok->token);
  if (!claimed) return fail(claimed.error());
  return std::optional<ClaimResult>{std::move(*claimed)};
}

}  // namespace claim
