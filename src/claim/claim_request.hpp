#pragma once
// Linking this device to an account: the claim request with a claim token or a setup code, and
// keeping the account token it yields in the credential store and in memory.
#include <chrono>
#include <optional>
#include <string>

#include "claim/claim_records.hpp"
#include "core/app_error.hpp"
#include "net/http.hpp"
#include "shell/shell.hpp"

namespace claim {

inline constexpr std::chrono::seconds kClaimLimit{10};

// POST "/api/claim" with {"machine_id", "token"?, "setup_code"?}, sorted, and no other header.
net::HttpRequest build_claim_request(const std::string& machine_id, const std::optional<std::string>& token,
                                     const std::optional<std::string>& setup_code);

enum class ClaimSource { Link, Page };

// Sends a prepared claim and, on success, keeps the account token.
Result<ClaimResult> run_claim_request(const shell::AppHandle& app, const net::HttpRequest& req, ClaimSource source);

// The claim of a token from a link or a browser sign-in.
Result<ClaimResult> claim_with_token(const shell::AppHandle& app, std::string token);

// The pages' own claim with a token and/or a setup code.
Result<ClaimResult> claim_user_token(const shell::AppHandle& app, const std::optional<std::string>& token,
                                     const std::optional<std::string>& setup_code);

// Writes the credential-store entry "user_token"; a refusal is only logged.
void save_user_token(const std::string& token);

}  // namespace claim
