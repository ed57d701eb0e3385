#pragma once
// Tests that need a service (X server, PulseAudio, Secret Service) skip when it is missing, except
// under scripts/test in CI (SAYLOOM_REQUIRE_SERVICES=1), where a missing service fails the test.
#include <gtest/gtest.h>

#include <cstdlib>

#define SAYLOOM_REQUIRE_SERVICE(available, what)                                  \
  do {                                                                            \
    if (!(available)) {                                                           \
      if (std::getenv("SAYLOOM_REQUIRE_SERVICES")) FAIL() << what << " missing";  \
      GTEST_SKIP() << what << " not available";                                  \
    }                                                                             \
  } while (0)
