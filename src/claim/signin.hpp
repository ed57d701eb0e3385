#pragma once
// Browser sign-in: opening the backend's sign-in page, and polling the backend for the claim
// token that a sign-in tagged with a nonce produced.
#include <chrono>
#include <optional>
#include <string>

#include "claim/claim_records.hpp"
#include "core/app_error.hpp"
#include "net/http.hpp"
#include "shell/shell.hpp"

namespace claim {

inline constexpr std::chrono::seconds kPollLimit{8};
inline constexpr std::size_t kMinNonceBytes = 16;

// application/x-www-form-urlencoded: a blank as "+", A-Z a-z 0-9 "*-._" kept, the rest "%XX".
std::string form_encode(std::string_view text);

// Opens the sign-in page in the user's browser and returns its address.
Result<std::string> open_signin_browser(const shell::AppHandle& app, const std::optional<std::string>& nonce);

net::HttpRequest build_poll_request(const std::string& nonce);
// None while the sign-in has produced no claim yet; the linked account once it has.
Result<std::optional<ClaimResult>> poll_claim_by_nonce(const shell::AppHandle& app, const std::string& nonce);

}  // namespace claim
