/*
 * Loads one page through the shell twice and checks its content policy end to end. Two local
 * servers answer every GET alike, the shell's page-served observer records the policy header of
 * each load of /csp.html, and the first report triggers a reload. Each report is then matched by
 * index with its header's nonce.
 */
#include <gtest/gtest.h>

#include <regex>

#include "shell_harness.hpp"
#include "support/local_server.hpp"

using nlohmann::json;
using testing_support::ShellHarness;

// Two loads of the same page: each gets its own nonce, in the page and in the policy header, and
// WebKit enforces the policy: hashed inline code runs, injected code and unlisted origins do not.
TEST(ShellContentPolicy, FreshNoncePerLoadAndTheBrowserEnforcesIt) {
  SAYLOOM_REQUIRE_DISPLAY();
  testing_support::LocalServer listed, unlisted;
  for (auto* s : {&listed, &unlisted}) {
    s->server().Get(R"(/.*)", [](const httplib::Request&, httplib::Response& res) {
      // The permissive CORS header means a blocked fetch can only be blocked by the page's policy.
      res.set_header("Access-Control-Allow-Origin", "*");
      res.set_content("reached", "text/plain");
    });
    s->start();
  }
  ShellHarness h;
  std::vector<std::string> policies;
  h.shell().set_page_served_observer([&](const std::string& key, const std::string& policy) {
    if (key == "/csp.html") policies.push_back(policy);
  });
  // The page learns both servers' URLs through the params.
  h.params[""] = {{"listed", listed.base_url()}, {"unlisted", unlisted.base_url()}};
  h.expected_reports = 2;
  // The first report reloads the page, giving the second load, report and policy.
  h.on_report = [&](const testing_support::Report&) {
    if (h.reports.size() == 1) webkit_web_view_reload(h.shell().web_view("main"));
  };
  h.run(h.test_context({{"main", "csp.html"}}, listed.base_url()));
  ASSERT_FALSE(h.timed_out);
  ASSERT_EQ(h.reports.size(), 2u);
  ASSERT_EQ(policies.size(), 2u);
  std::set<std::string> nonces;
  for (std::size_t i = 0; i < 2; ++i) {
    const json& r = h.reports[i].body;
    SCOPED_TRACE(r.dump());
    ASSERT_TRUE(r["nonce"].is_string());
    const std::string nonce = r["nonce"];
    nonces.insert(nonce);
    // Policy i belongs to report i, so each header must carry the nonce its own page saw.
    EXPECT_NE(policies[i].find("script-src 'self' 'nonce-" + nonce + "' 'sha256-"), std::string::npos) << policies[i];
    EXPECT_EQ(r["hashedInlineRan"], true);
    EXPECT_EQ(r["injectedRan"], false);
    EXPECT_EQ(r["listed"], "reached");
    EXPECT_EQ(r["unlistedBlocked"], true);
    bool connect_violation = false;
    for (const auto& v : r["violations"])
      if (v.get<std::string>().starts_with("connect-src " + unlisted.base_url())) connect_violation = true;
    EXPECT_TRUE(connect_violation) << "the policy, not the network, stopped the request";
  }
  EXPECT_EQ(nonces.size(), 2u) << "each load has its own nonce";
  // One fetch per load reached the listed server, and none reached the unlisted one.
  EXPECT_EQ(listed.requests().size(), 2u);
  EXPECT_TRUE(unlisted.requests().empty());
}
