#pragma once
// Looking at what reached a LocalServer. Its request log is written just after each reply went
// out, so both helpers wait a little rather than look at once.
#include <gtest/gtest.h>

#include <chrono>

#include "support/local_server.hpp"

namespace testing_support {

// The n-th request (from 0); the test fails when it has not come within 5 s.
inline ReceivedRequest request_at(const LocalServer& srv, std::size_t n) {
  EXPECT_TRUE(srv.wait_for_requests(n + 1, std::chrono::seconds(5)));
  return srv.requests().at(n);
}

// True when no request reached the server.
inline bool nothing_arrived(const LocalServer& srv) {
  return !srv.wait_for_requests(1, std::chrono::milliseconds(150));
}

}  // namespace testing_support
