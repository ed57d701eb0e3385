/*
 * Checks the field limits and error texts of check_credential_limits, and that target_name joins
 * entry and service with a dot.
 */
#include <gtest/gtest.h>

#include "keyring/credential_limits.hpp"

TEST(CredentialLimits, EachFieldHasItsLimitAndText) {
  using keyring::check_credential_limits;
  // A 1280-character secret passes, so the password field has no length limit at this size.
  EXPECT_FALSE(check_credential_limits("com.sayloom.app", "user_token", std::string(1280, 'x'), "c"));
  EXPECT_EQ(check_credential_limits("com.sayloom.app", std::string(514, 'u'), "s", "c"),
            "Attribute 'username' is longer than platform limit of 513 chars");
  // The username limit is inclusive: 513 characters pass and 514 fail.
  EXPECT_FALSE(check_credential_limits("com.sayloom.app", std::string(513, 'u'), "s", "c"));
  EXPECT_EQ(check_credential_limits("com.sayloom.app", "e", "s", std::string(257, 'c')),
            "Attribute 'comment' is longer than platform limit of 256 chars");
  // A service of exactly 32767 characters already fails, so the length checked for the target
  // counts more than the service alone.
  EXPECT_EQ(check_credential_limits(std::string(32767, 's'), "e", "s", "c"),
            "Attribute 'target' is longer than platform limit of 32767 chars");
  // A lone 0xff byte is not valid UTF-8, so the password is refused for its encoding, not its
  // length.
  EXPECT_EQ(check_credential_limits("com.sayloom.app", "e", "\xff", "c"), "Attribute password is invalid: not valid UTF-8");
}

TEST(CredentialLimits, TargetNameIsEntryDotService) {
  EXPECT_EQ(keyring::target_name("com.sayloom.app", "user_token"), "user_token.com.sayloom.app");
}
