/*
 * Runs net::send against a LocalServer on the loopback in three scenarios. The first is a round
 * trip that checks the status, the reason phrase, the body and the headers the server recorded.
 * The second refuses header values that hold control bytes before any connection is made. The
 * third reports a total timeout as an error.
 */
#include <gtest/gtest.h>

#include "net/http.hpp"
#include "support/local_server.hpp"

using testing_support::LocalServer;

TEST(HttpClient, SendsHeadersAndReadsStatusWithReason) {
  LocalServer srv;
  srv.server().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.status = 404;
    res.set_content("body:" + req.body, "text/plain");
  });
  srv.start();
  net::HttpRequest req;
  req.method = "POST";
  req.url = srv.base_url() + "/echo";
  // The headers are given out of alphabetical order, and the server side is checked one name at a
  // time.
  req.headers = {{"X-B", "2"}, {"X-A", "1"}, {"Content-Type", "application/json"}};
  req.body = "{}";
  auto res = net::send(req);
  ASSERT_TRUE(res) << res.error().display();
  EXPECT_EQ(res->status, 404);
  // status_line joins the numeric code to its reason phrase, so 404 gives "404 Not Found" even
  // though the handler set only the number.
  EXPECT_EQ(res->status_line(), "404 Not Found");
  EXPECT_EQ(res->body, "body:{}");
  ASSERT_TRUE(srv.wait_for_requests(1, std::chrono::seconds(5)));  // recorded just after the reply
  // The server records a request after answering it.
  ASSERT_TRUE(srv.wait_for_requests(1, std::chrono::seconds(5)));
  auto got = srv.requests().at(0);
  EXPECT_EQ(got.header("X-A"), "1");
  EXPECT_EQ(got.header("X-B"), "2");
}

TEST(HttpClient, RefusesControlBytesInHeaderValuesBeforeSending) {
  LocalServer srv;
  srv.server().Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
  srv.start();
  // CR LF, a bare LF, byte 0x01 and DEL 0x7f each count as control bytes; the first would
  // otherwise add a second header line on the wire.
  for (const char* bad : {"a\r\nX-Evil: 1", "a\nb", "a\x01", "a\x7f"}) {
    net::HttpRequest req;
    req.url = srv.base_url() + "/";
    req.headers = {{"X-Token", bad}};
    auto res = net::send(req);
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error().kind(), AppErrorKind::Network);
  }
  // Checked after the loop: no case reached the server, so each refusal happens before connecting.
  EXPECT_TRUE(srv.requests().empty());
}

TEST(HttpClient, TotalTimeoutIsANetworkError) {
  LocalServer srv;
  srv.server().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    res.set_content("late", "text/plain");
  });
  srv.start();
  net::HttpRequest req;
  req.url = srv.base_url() + "/slow";
  // The handler sleeps 1500 ms, five times this 300 ms limit, so the send fails instead of waiting
  // for the late body.
  req.total_timeout = std::chrono::milliseconds(300);
  auto res = net::send(req);
  ASSERT_FALSE(res);
  EXPECT_NE(res.error().display().find("timed out"), std::string::npos) << res.error().display();
}
