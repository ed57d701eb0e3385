/*
 * Checks how claim links are parsed into tokens, how the sign-in address carries a nonce, and how
 * a nonce is form-encoded for polling.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "claim/claim_link.hpp"
#include "claim/signin.hpp"
#include "cloud/backend_url.hpp"

// Surrounding whitespace is ignored, and the scheme and "claim" are matched without regard to
// case, with optional slashes after "claim". The query key is case-sensitive. The token is
// trimmed, an empty token gives way to a later one, and percent escapes are kept as written.
TEST(ClaimLink, ParsingTable) {
  struct Case {
    const char* link;
    std::optional<std::string> token;
  } cases[] = {
      {"sayloom://claim?token=abc", "abc"},
      {"sayloom://CLAIM/?token=abc", "abc"},
      {"sayloom://claim//?token=abc", "abc"},
      {"  sayloom://claim?token=abc \n", "abc"},
      {"sayloom://claim?token=  abc  ", "abc"},
      {"sayloom://claim?x=1&token=&token=second", "second"},
      {"sayloom://claim?token=%41b", "%41b"},
      {"sayloom://claim?token=a b", "a b"},
      {"SayLoom://claim?token=abc", "abc"},
      {"sayloom://claim?Token=abc", std::nullopt},
      {"sayloom://claim", std::nullopt},
      {"sayloom://claims?token=abc", std::nullopt},
      {"sayloom://claim?token=", std::nullopt},
      {"sayloom://claim?token=   ", std::nullopt},
      {"sayloom:claim?token=abc", std::nullopt},
      // Another scheme never claims this device, however the rest reads.
      {"https://claim?token=abc", std::nullopt},
      {"evil://claim?token=abc", std::nullopt},
      {"xsayloom://claim?token=abc", std::nullopt},
      {"", std::nullopt},
      // Only the text up to a second "://" counts.
      {"sayloom://claim?token=abc://more", "abc"},
      {"sayloom://claim://?token=abc", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(claim::parse_claim_token(c.link), c.token) << "[" << c.link << "]";
}

// The override is first normalised, which drops "/api/", and then "/auth/desktop" is added. An
// absent or empty nonce adds no query. Bytes other than letters, digits and -._~ are
// percent-encoded, with space as %20.
TEST(ClaimLink, SigninAddressEncodesTheNonceBytes) {
  ::setenv(cloud::kBackendUrlVar, "http://127.0.0.1:9/api/", 1);
  EXPECT_EQ(claim::get_signin_url(std::nullopt), "http://127.0.0.1:9/auth/desktop");
  EXPECT_EQ(claim::get_signin_url(""), "http://127.0.0.1:9/auth/desktop");
  EXPECT_EQ(claim::get_signin_url("aZ09-._~ /\xc3\xa9+&"),
            "http://127.0.0.1:9/auth/desktop?nonce=aZ09-._~%20%2F%C3%A9%2B%26");
  ::unsetenv(cloud::kBackendUrlVar);
}

// Form encoding differs from the address encoding: a space becomes +, * is kept and ~ is escaped.
TEST(ClaimLink, PollNonceIsFormEncoded) {
  EXPECT_EQ(claim::form_encode("a b~*-._/\xc3\xa9"), "a+b%7E*-._%2F%C3%A9");
}
