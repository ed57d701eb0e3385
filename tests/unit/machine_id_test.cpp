#include <gtest/gtest.h>

#include <regex>

#include "platform/machine_id.hpp"

TEST(MachineId, IsSixtyFourLowerHexAndStable) {
  const std::string id = platform::machine_id();
  EXPECT_TRUE(std::regex_match(id, std::regex("^[0-9a-f]{64}$"))) << id;
  EXPECT_EQ(platform::machine_id(), id);
}

TEST(MachineId, DependsOnTheMachineIdentityAndIsSalted) {
  // SHA-256 of the bare identity would let the backend recover it from /etc/machine-id lists.
  EXPECT_NE(platform::derive_machine_id("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_NE(platform::derive_machine_id("abc"), platform::derive_machine_id("abd"));
  EXPECT_EQ(platform::derive_machine_id("abc"), platform::derive_machine_id("abc"));
}
