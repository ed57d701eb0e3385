/*
 * Reads the claim token out of a sayloom link and builds the browser sign-in address; trim and the
 * ASCII case compare serve the parser, and percent_encode keeps a nonce from breaking the sign-in
 * query.
 */
#include "claim/claim_link.hpp"

#include "cloud/backend_url.hpp"

namespace claim {

namespace {
constexpr std::string_view kSpace = " \t\n\r\f\v";

std::string_view trim(std::string_view s) {
  const auto b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(kSpace);
  return s.substr(b, e - b + 1);
}

bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only ASCII capitals are folded; every other byte, non-ASCII included, must match exactly.
    auto lo = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lo(a[i]) != lo(b[i])) return false;
  }
  return true;
}
}  // namespace

std::optional<std::string> parse_claim_token(std::string_view link) {
  link = trim(link);
  const auto sep = link.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  // Only our own scheme (schemes ignore letter case): a link of any other scheme never claims
  // this device.
  if (!iequals_ascii(link.substr(0, sep), "sayloom")) return std::nullopt;
  std::string_view rest = link.substr(sep + 3);
  if (const auto next = rest.find("://"); next != std::string_view::npos) rest = rest.substr(0, next);
  const auto q = rest.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view word = rest.substr(0, q);
  while (!word.empty() && word.back() == '/') word.remove_suffix(1);
  if (!iequals_ascii(word, "claim")) return std::nullopt;
  std::string_view query = rest.substr(q + 1);
  while (true) {
    const auto amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    // Only a key spelled exactly "token=" counts; its value is trimmed, and an empty one moves on
    // to the next piece.
    if (piece.starts_with("token=")) {
      const auto value = trim(piece.substr(6));
      if (!value.empty()) return std::string(value);
    }
    if (amp == std::string_view::npos) break;
    query = query.substr(amp + 1);
  }
  return std::nullopt;
}

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      // High nibble, then low: a space (0x20) becomes "%20".
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string get_signin_url(const std::optional<std::string>& nonce) {
  std::string url = cloud::backend_url() + "/auth/desktop";
  if (!nonce || nonce->empty()) return url;
  return url + "?nonce=" + percent_encode(*nonce);
}

}  // namespace claim
