#pragma once
// Claim links ("sayloom://claim?token=…") and the browser sign-in page address.
#include <optional>
#include <string>
#include <string_view>

namespace claim {

// The claim token of a "sayloom://claim?token=…" link, or none. The word "claim" may be in any
// letter case and followed by "/"; the first non-empty "token=" value wins, taken verbatim.
std::optional<std::string> parse_claim_token(std::string_view link);

// Every byte but A-Z, a-z, 0-9, "-", ".", "_" and "~" as "%XX".
std::string percent_encode(std::string_view text);

// The backend's "/auth/desktop" page, with "?nonce=" when a non-empty nonce is given.
std::string get_signin_url(const std::optional<std::string>& nonce);

}  // namespace claim
