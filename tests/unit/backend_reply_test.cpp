/*
 * Checks three helpers for backend replies: a body excerpt that never splits a UTF-8 character,
 * the choice of request id from response headers, and the status text with its reason phrase.
 */
#include <gtest/gtest.h>

#include "cloud/backend_reply.hpp"

// The excerpt keeps at most 200 bytes and backs off to the start of any multi-byte character that
// would be cut. For example, 199 ASCII bytes followed by a two-byte character give only the 199
// bytes.
TEST(BackendReply, ExcerptStopsAtACharacterBoundary) {
  const std::string ascii300(300, 'x');
  EXPECT_EQ(cloud::body_excerpt(""), "");
  EXPECT_EQ(cloud::body_excerpt(std::string(200, 'a')), std::string(200, 'a'));
  EXPECT_EQ(cloud::body_excerpt(ascii300), std::string(200, 'x'));
  // 199 ASCII bytes, then a 2-byte character straddling byte 200.
  EXPECT_EQ(cloud::body_excerpt(std::string(199, 'a') + "\xc3\xa9" + "tail"), std::string(199, 'a'));
  // 198 ASCII bytes and a 2-byte character ending exactly at byte 200: kept whole.
  EXPECT_EQ(cloud::body_excerpt(std::string(198, 'a') + "\xc3\xa9" + "tail"), std::string(198, 'a') + "\xc3\xa9");
  // A 4-byte character starting at byte 198.
  EXPECT_EQ(cloud::body_excerpt(std::string(198, 'a') + "\xf0\x9f\x98\x80" + "z"), std::string(198, 'a'));
}

// x-request-id is preferred over cf-ray. When the preferred header holds non-ASCII or control
// bytes (tab excepted), the result is no id and cf-ray is not tried. An empty value still counts
// as an id.
TEST(BackendReply, RequestIdRules) {
  struct Case {
    net::Headers headers;
    std::optional<std::string> id;
  } cases[] = {
      {{{"x-request-id", "abc"}, {"cf-ray", "ray"}}, "abc"},
      {{{"cf-ray", "ray-1\tb"}}, "ray-1\tb"},
      {{{"x-request-id", "bad\xc3\xa9"}, {"cf-ray", "ray"}}, std::nullopt},
      {{{"cf-ray", "r\x7f"}}, std::nullopt},
      {{{"x-request-id", ""}}, ""},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    net::HttpResponse r;
    r.headers = c.headers;
    EXPECT_EQ(cloud::request_id(r), c.id);
  }
}

// 599 has no standard reason phrase, so a placeholder follows the number.
TEST(BackendReply, StatusWithReason) {
  EXPECT_EQ(cloud::status_with_reason(401), "401 Unauthorized");
  EXPECT_EQ(cloud::status_with_reason(418), "418 I'm a teapot");
  EXPECT_EQ(cloud::status_with_reason(599), "599 <unknown status code>");
}
