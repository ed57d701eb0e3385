/*
 * Checks how the backend address is resolved. An override is trimmed, the environment variable is
 * chosen over the built-in address, and a request's credential headers follow the token and
 * machine id the app holds.
 */
#include <gtest/gtest.h>

#include "cloud/backend_url.hpp"
#include "support/test_app.hpp"

TEST(BackendUrl, NormalisesTheOverride) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"https://x.test", "https://x.test"},
      {"https://x.test///", "https://x.test"},
      {"https://x.test/api", "https://x.test"},
      {"https://x.test/api/", "https://x.test"},
      {"https://x.test/api/api", "https://x.test/api"},
      {"https://x.test//api", "https://x.test/"},
      {"https://x.test/API", "https://x.test/API"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(cloud::normalise_backend_url(c.in), c.out) << c.in;
}

// An empty variable is honoured as an empty address, but an unreadable value is ignored in favour
// of the built-in one.
TEST(BackendUrl, EnvironmentOverridesTheBuiltInAddress) {
  ::unsetenv(cloud::kBackendUrlVar);
  EXPECT_EQ(cloud::backend_url(), cloud::kBuiltInBackendUrl);
  ::setenv(cloud::kBackendUrlVar, "", 1);
  EXPECT_EQ(cloud::backend_url(), "");
  ::setenv(cloud::kBackendUrlVar, "\xff\xfe", 1);
  EXPECT_EQ(cloud::backend_url(), cloud::kBuiltInBackendUrl);
  ::unsetenv(cloud::kBackendUrlVar);
}

// Without a token no credential is issued. attach_credential reads the machine id when it is
// called, so the same credential gains X-Machine-Id once an id has been stored.
TEST(BackendUrl, CredentialHeadersFollowTheHeldValues) {
  testing_support::TestApp app;
  auto none = cloud::request_credential(app.handle());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().display(), "Cloud error: Not authenticated — please sign in to your Sayloom account");

  app.state().user_token.set("tok");
  auto cred = cloud::request_credential(app.handle());
  ASSERT_TRUE(cred);
  net::HttpRequest only_token;
  cloud::attach_credential(only_token, *cred, app.handle());
  EXPECT_EQ(only_token.headers, (net::Headers{{"X-User-Token", "tok"}}));

  app.state().machine_id.set(std::string(64, 'a'));
  net::HttpRequest both;
  cloud::attach_credential(both, *cred, app.handle());
  EXPECT_EQ(both.headers, (net::Headers{{"X-User-Token", "tok"}, {"X-Machine-Id", std::string(64, 'a')}}));
}
