/*
 * Checks which provider base addresses may override the built-in endpoints and how the OpenAI and
 * Anthropic endpoints are built from an override held in environment variables.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "providers/endpoints.hpp"

// Only localhost (any case), a dotted 127.x.y.z with four parts of 0 to 255, or [::1] pass, over
// http or https; user info, fragments, paths or a query holding the address, backslashes, spaces,
// short forms and bad ports all fail.
TEST(ProviderEndpoints, OnlyLoopbackAddressesMayReplaceTheBuiltInOnes) {
  struct Case {
    const char* url;
    bool loopback;
  } cases[] = {
      {"http://127.0.0.1:8080", true},
      {"http://127.3.4.5", true},
      {"https://localhost:1/prefix", true},
      {"http://LOCALHOST:1", true},
      {"http://[::1]:9000/", true},
      {"http://128.0.0.1", false},
      {"http://127.0.0.1.evil.test", false},
      {"http://127.0.0.1@evil.test", false},
      {"http://evil.test#@127.0.0.1", false},
      {"http://evil.test/127.0.0.1", false},
      {"http://127.0.0.1:80x", false},
      {"http://127.0.0.256", false},
      {"http://127.1", false},
      {"http://[::2]:1", false},
      {"http://localhost.evil.test", false},
      {"ftp://127.0.0.1", false},
      {"http://127.0.0.1?x", false},
      {"http://127.0.0.1\\@evil.test", false},
      {"http://127.0.0.1 @evil.test", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(providers::is_loopback_base(c.url), c.loopback) << c.url;
}

// The environment variables are cleared before and after, so this test neither sees nor leaves an
// override for other tests.
TEST(ProviderEndpoints, OverrideIsUsedOnlyWhenLoopback) {
  ::unsetenv(providers::kOpenAiBaseVar);
  ::unsetenv(providers::kAnthropicBaseVar);
  EXPECT_EQ(providers::endpoint(providers::Service::OpenAi), "https://api.openai.com/v1/chat/completions");
  EXPECT_EQ(providers::endpoint(providers::Service::Anthropic), "https://api.anthropic.com/v1/messages");
  ::setenv(providers::kOpenAiBaseVar, "http://127.0.0.1:5/", 1);
  ::setenv(providers::kAnthropicBaseVar, "https://evil.test", 1);
  // The trailing slash of the base is dropped before the service path is appended.
  EXPECT_EQ(providers::endpoint(providers::Service::OpenAi), "http://127.0.0.1:5/v1/chat/completions");
  // A non-loopback override is ignored and the built-in endpoint stays.
  EXPECT_EQ(providers::endpoint(providers::Service::Anthropic), "https://api.anthropic.com/v1/messages");
  ::unsetenv(providers::kOpenAiBaseVar);
  ::unsetenv(providers::kAnthropicBaseVar);
}
