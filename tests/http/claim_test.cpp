// Device claim, browser sign-in and the claim-link tasks against a local server standing in for
// the backend.
#include <gtest/gtest.h>

#include <cstdlib>

#include "claim/claim_request.hpp"
#include "claim/consent.hpp"
#include "claim/link_tasks.hpp"
#include "claim/signin.hpp"
#include "cloud/backend_url.hpp"
#include "keyring/keyring.hpp"
#include "platform/url_opener.hpp"
#include "shell/main_window.hpp"
#include "support/local_server.hpp"
#include "support/received_requests.hpp"
#include "support/log_capture.hpp"
#include "support/recording_url_opener.hpp"
#include "support/scripted_dialogs.hpp"
#include "support/test_app.hpp"

using testing_support::LocalServer;
using testing_support::nothing_arrived;
using testing_support::request_at;

namespace {

// A 64-character machine id, sent as "machine_id" in every claim body.
const std::string kMachine(64, 'c');

// The content type is settable so a case can answer with HTML, as a failing gateway would.
struct Reply {
  int status = 200;
  std::string body;
  std::string type = "application/json";
};

// Sets up in-memory credentials, scripted dialogs and a recording URL opener in place of the
// keyring, the message boxes and the browser, so a test can see what was stored, asked or opened.
struct ClaimTest : ::testing::Test {
  LocalServer srv;
  testing_support::TestApp app;
  Reply claim_reply;
  // Answering 404 makes a poll report "not signed in yet", which is its result of std::nullopt.
  Reply poll_reply{404, ""};
  std::shared_ptr<platform::MemoryCredentialStore> store = std::make_shared<platform::MemoryCredentialStore>();
  std::shared_ptr<testing_support::ScriptedDialogs> dialogs = std::make_shared<testing_support::ScriptedDialogs>();
  // Installs `dialogs` as the message dialogs for the fixture's lifetime. Unless replaced, its
  // answers decline, as the consent test shows.
  testing_support::DialogsScope dialog_scope{dialogs};
  std::shared_ptr<testing_support::RecordingUrlOpener> opener = std::make_shared<testing_support::RecordingUrlOpener>();
  // Atomic because the presenter is called from the claim task's thread while the test thread
  // reads the count.
  std::atomic<int> windows_shown{0};

  void SetUp() override {
    srv.server().Post("/api/claim", [this](const httplib::Request&, httplib::Response& res) {
      res.status = claim_reply.status;
      res.set_content(claim_reply.body, claim_reply.type);
    });
    srv.server().Get("/api/claim/poll", [this](const httplib::Request&, httplib::Response& res) {
      res.status = poll_reply.status;
      res.set_content(poll_reply.body, poll_reply.type);
    });
    srv.start();
    ::setenv(cloud::kBackendUrlVar, srv.base_url().c_str(), 1);
    keyring::set_store(store);
    platform::set_url_opener(opener);
    shell::set_main_window_presenter([this](const shell::AppHandle&) { ++windows_shown; });
    app.state().machine_id.set(kMachine);
  }
  // Clears each global hook so no later test calls into this fixture's store, opener or presenter
  // after they are destroyed.
  void TearDown() override {
    ::unsetenv(cloud::kBackendUrlVar);
    keyring::set_store(nullptr);
    platform::set_url_opener(nullptr);
    shell::set_main_window_presenter(nullptr);
  }
};

}  // namespace

// The claim sends no account headers even though an old token exists. On success it replaces the
// in-memory token, saves it under "user_token", and drops unknown reply fields from the written
// form. The log says only whether an email came back, never the token. A claim request has a
// 10-second limit.
TEST_F(ClaimTest, ClaimWithTokenSendsOnlyTheBodyAndKeepsTheToken) {
  testing_support::LogCapture logs;
  app.state().user_token.set("old-token");
  claim_reply.body = R"({"user_token":"NEWTOKEN-1","email":"a@b.c","display_name":"Ann","extra":1})";
  auto r = claim::claim_with_token(app.handle(), "claim-tok");
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(claim::written_form(*r).dump(), R"({"user_token":"NEWTOKEN-1","email":"a@b.c","display_name":"Ann"})");
  EXPECT_EQ(app.state().user_token.get(), "NEWTOKEN-1");
  EXPECT_EQ(keyring::keyring_get("user_token"), "NEWTOKEN-1");

  const auto got = request_at(srv, 0);
  EXPECT_EQ(got.body, R"({"machine_id":")" + kMachine + R"(","token":"claim-tok"})");
  EXPECT_EQ(got.header("Content-Type"), "application/json");
  EXPECT_EQ(got.header("X-User-Token"), "");
  EXPECT_EQ(got.header("X-Machine-Id"), "");
  EXPECT_EQ(logs.messages(), std::vector<std::string>{"[Claim] Deep link claim success (email_present=true)"});
  for (const auto& line : logs.formatted()) EXPECT_EQ(line.find("NEWTOKEN"), std::string::npos) << line;

  auto req = claim::build_claim_request(kMachine, "t", std::nullopt);
  EXPECT_EQ(req.total_timeout, std::chrono::seconds(10));
}

// Text rules: a non-JSON body gives "Invalid claim response" with the parser message. A JSON
// "error" string is shown as is. A missing or null error gives the HTTP status line. A 2xx without
// user_token, or with the wrong type, is refused. 201 counts as success.
TEST_F(ClaimTest, ClaimRepliesAndTheirTexts) {
  struct Case {
    Reply reply;
    const char* error;  // display text, or nullptr for success
  } cases[] = {
      {{502, "<html><body>Bad Gateway</body></html>", "text/html"},
       "Cloud error: Invalid claim response: expected value at line 1 column 1"},
      {{403, R"({"error":"This device belongs to another account"})"},
       "Cloud error: This device belongs to another account"},
      {{500, "{}"}, "Cloud error: HTTP 500 Internal Server Error"},
      {{404, R"({"error":null})"}, "Cloud error: HTTP 404 Not Found"},
      {{200, "{}"}, "Cloud error: No user_token in response"},
      {{200, R"({"email":"a@b.c"})"}, "Cloud error: No user_token in response"},
      {{200, R"({"user_token":7})"}, "Cloud error: Invalid claim response: invalid type: integer `7`, expected a string at line 1 column 15"},
      {{201, R"({"user_token":"ok"})"}, nullptr},
  };
  app.state().user_token.set("kept");
  for (const auto& c : cases) {
    claim_reply = c.reply;
    auto r = claim::claim_with_token(app.handle(), "t");
    if (!c.error) {
      ASSERT_TRUE(r) << r.error().display();
      continue;
    }
    ASSERT_FALSE(r) << c.reply.body;
    EXPECT_EQ(r.error().display(), c.error);
    EXPECT_EQ(app.state().user_token.get(), "kept");  // a failed claim changes nothing
    // Failed claims never write the store, so the store stays empty through every failing case.
    EXPECT_EQ(keyring::keyring_get("user_token"), std::nullopt);
  }
}

// A missing machine id is an auth error raised before any request. An unreachable port 1 instead
// gives "Claim request failed:" followed by the transport text.
TEST_F(ClaimTest, ClaimWithoutMachineIdOrTransport) {
  app.state().machine_id.set(std::nullopt);
  EXPECT_EQ(claim::claim_with_token(app.handle(), "t").error().display(), "Auth error: Machine ID not available");
  EXPECT_EQ(claim::claim_user_token(app.handle(), "t", std::nullopt).error().display(),
            "Auth error: Machine ID not available");
  EXPECT_TRUE(nothing_arrived(srv));
  app.state().machine_id.set(kMachine);
  ::setenv(cloud::kBackendUrlVar, "http://127.0.0.1:1", 1);
  auto r = claim::claim_with_token(app.handle(), "t");
  EXPECT_TRUE(r.error().display().starts_with("Cloud error: Claim request failed: ")) << r.error().display();
}

// At least one of token or setup code is required, and both absent is refused without a request.
// setup_code is added only when given, and an empty token is still sent.
TEST_F(ClaimTest, ClaimUserTokenBodies) {
  testing_support::LogCapture logs;
  EXPECT_EQ(claim::claim_user_token(app.handle(), std::nullopt, std::nullopt).error().display(),
            "Auth error: Token or setup code is required");
  EXPECT_TRUE(nothing_arrived(srv));
  claim_reply.body = R"({"user_token":"u"})";
  auto r = claim::claim_user_token(app.handle(), "tk", "AB12");
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(claim::written_form(*r).dump(), R"({"user_token":"u","email":null,"display_name":null})");
  EXPECT_EQ(request_at(srv, 0).body, R"({"machine_id":")" + kMachine + R"(","setup_code":"AB12","token":"tk"})");
  ASSERT_TRUE(claim::claim_user_token(app.handle(), "", std::nullopt));
  EXPECT_EQ(request_at(srv, 1).body, R"({"machine_id":")" + kMachine + R"(","token":""})");
  EXPECT_TRUE(logs.contains("[Claim] User token claimed and stored (email_present=false)"));
  EXPECT_FALSE(app.state().claim_pending.load());
}

// A store that refuses to save does not fail the claim. The token stays in memory only, and the
// store's message is logged.
TEST_F(ClaimTest, ARefusedStoreKeepsTheTokenInMemory) {
  class RefusingStore : public platform::MemoryCredentialStore {
    std::expected<void, std::string> set(const std::string&, const std::string&, const std::string&) override {
      return std::unexpected(std::string("locked"));
    }
  };
  keyring::set_store(std::make_shared<RefusingStore>());
  testing_support::LogCapture logs;
  claim_reply.body = R"({"user_token":"mem-only"})";
  ASSERT_TRUE(claim::claim_with_token(app.handle(), "t"));
  EXPECT_EQ(app.state().user_token.get(), "mem-only");
  EXPECT_TRUE(logs.contains("[Claim] Failed to save user_token: locked"));
}

// Nonces shorter than 16 bytes are refused without a request, so 15 'n' and "" both fail. The
// query is form-encoded: a space becomes '+' and '~' becomes %7E. The poll sends no account
// header. A 404 means still pending.
TEST_F(ClaimTest, PollAnswers) {
  const std::string nonce = "nonce with blank~1";
  EXPECT_EQ(claim::poll_claim_by_nonce(app.handle(), std::string(15, 'n')).error().display(),
            "Auth error: nonce is too short");
  EXPECT_EQ(claim::poll_claim_by_nonce(app.handle(), "").error().display(), "Auth error: nonce is too short");
  EXPECT_TRUE(nothing_arrived(srv));

  poll_reply = {404, "not yet"};
  auto pending = claim::poll_claim_by_nonce(app.handle(), nonce);
  ASSERT_TRUE(pending) << pending.error().display();
  EXPECT_EQ(*pending, std::nullopt);
  const auto got = request_at(srv, 0);
  EXPECT_EQ(got.method, "GET");
  EXPECT_EQ(got.path, "/api/claim/poll");
  EXPECT_EQ(got.query, "nonce=nonce+with+blank%7E1");
  EXPECT_EQ(got.header("X-User-Token"), "");
  // 8 characters of two bytes each are 16 bytes: long enough.
  EXPECT_TRUE(claim::poll_claim_by_nonce(app.handle(), "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"));

  // A 410 reports the claim as gone and quotes the body, even an empty one. Other failing statuses
  // quote the status line and body. A 200 without "token" is a parse error.
  struct Case {
    Reply reply;
    const char* error;
  } cases[] = {
      {{410, "This link was already used"}, "Cloud error: Claim no longer available: This link was already used"},
      {{410, ""}, "Cloud error: Claim no longer available: "},
      {{500, "down"}, "Cloud error: HTTP 500 Internal Server Error: down"},
      {{200, R"({"user_token":"x"})"}, "Cloud error: Invalid poll response: missing field `token` at line 1 column 18"},
  };
  for (const auto& c : cases) {
    poll_reply = c.reply;
    EXPECT_EQ(claim::poll_claim_by_nonce(app.handle(), nonce).error().display(), c.error);
  }
  EXPECT_EQ(claim::build_poll_request(nonce).total_timeout, std::chrono::seconds(8));
}

// The polled token is claimed at once. The claim is request 1, because the poll GET is request 0
// and opening the browser sends nothing to the server.
TEST_F(ClaimTest, ASuccessfulPollClaimsAndClosesTheSilentWindow) {
  ASSERT_TRUE(claim::open_signin_browser(app.handle(), "0123456789abcdef"));
  poll_reply = {200, R"({"token":"from-poll","more":1})"};
  claim_reply.body = R"({"user_token":"acct","display_name":"Ann"})";
  auto r = claim::poll_claim_by_nonce(app.handle(), "0123456789abcdef");
  ASSERT_TRUE(r) << r.error().display();
  ASSERT_TRUE(r->has_value());
  EXPECT_EQ((*r)->user_token, "acct");
  EXPECT_EQ(request_at(srv, 1).body, R"({"machine_id":")" + kMachine + R"(","token":"from-poll"})");
  // The sign-in has been used up by the poll: a claim link arriving now must ask.
  claim::run_claim_link(app.handle(), "late", claim::LinkOrigin::WarmStart);
  EXPECT_EQ(dialogs->asked().size(), 1u);
}

// The browser address encodes the nonce's space as %20, unlike the poll's '+'. A nonce of nullopt
// or "" adds no query. Opening the page sets claim_pending.
TEST_F(ClaimTest, OpenSigninBrowser) {
  auto url = claim::open_signin_browser(app.handle(), "a b");
  ASSERT_TRUE(url) << url.error().display();
  EXPECT_EQ(*url, srv.base_url() + "/auth/desktop?nonce=a%20b");
  EXPECT_TRUE(app.state().claim_pending.load());
  EXPECT_EQ(*claim::open_signin_browser(app.handle(), std::nullopt), srv.base_url() + "/auth/desktop");
  // The browser gets the address as one argument of the desktop's opener, never through a shell.
  EXPECT_EQ(opener->opened(), (std::vector<std::vector<std::string>>{
                                  {"xdg-open", srv.base_url() + "/auth/desktop?nonce=a%20b"},
                                  {"xdg-open", srv.base_url() + "/auth/desktop"}}));

  // Cleared first, so the check below shows the failing call set it again. When the opener fails,
  // the error still hands the user the address to open by hand.
  app.state().claim_pending.store(false);
  opener->fail_with("no browser");
  EXPECT_EQ(claim::open_signin_browser(app.handle(), "").error().display(),
            "Cloud error: Failed to open browser: no browser. Open manually: " + srv.base_url() + "/auth/desktop");
  EXPECT_TRUE(app.state().claim_pending.load());
}

// Shows the consent rule: only one link shortly after the sign-in page opened is claimed silently;
// later or stale links ask first.
TEST_F(ClaimTest, ConsentRuleForClaimLinks) {
  testing_support::LogCapture logs;
  claim_reply.body = R"({"user_token":"acct","email":"a@b.c"})";
  ASSERT_TRUE(claim::open_signin_browser(app.handle(), std::nullopt));

  // The first link after opening the sign-in page passes without a question.
  claim::run_claim_link(app.handle(), "first", claim::LinkOrigin::WarmStart);
  EXPECT_TRUE(dialogs->asked().empty());
  ASSERT_TRUE(srv.wait_for_requests(1, std::chrono::seconds(5)));

  // The second asks; the dialog is closed, so nothing is sent and the pages hear nothing.
  claim::run_claim_link(app.handle(), "second", claim::LinkOrigin::SecondInstance);
  EXPECT_EQ(dialogs->asked().size(), 1u);
  EXPECT_FALSE(srv.wait_for_requests(2, std::chrono::milliseconds(150)));
  EXPECT_TRUE(logs.contains("[SingleInstance] Unsolicited claim declined"));

  // A sign-in page opened too long ago no longer lets a link through unasked.
  ASSERT_TRUE(claim::open_signin_browser(app.handle(), std::nullopt));
  // Moving the start time back past kSilentClaimWindow stands in for waiting that long.
  app.state().claim_pending_since.set(std::chrono::steady_clock::now() - claim::kSilentClaimWindow -
                                      std::chrono::seconds(1));
  claim::run_claim_link(app.handle(), "stale", claim::LinkOrigin::ColdStart);
  EXPECT_EQ(dialogs->asked().size(), 2u);
  EXPECT_TRUE(logs.contains("[DeepLink] Cold start \u2014 unsolicited claim declined"));
  // Only the first link reached the server, and it gave one success event.
  EXPECT_EQ(srv.requests().size(), 1u);
  EXPECT_EQ(app.events().named("deep-link-claim-success").size(), 1u);
}

// The claim-link tasks report to the pages through events.
TEST_F(ClaimTest, LinkTasksTellThePages) {
  testing_support::LogCapture logs;
  // Fresh dialogs answering yes twice replace the fixture's declining ones, so both links go ahead
  // to the server.
  dialogs = std::make_shared<testing_support::ScriptedDialogs>(std::deque<bool>{true, true});
  shell::set_message_dialogs(dialogs);

  claim_reply.body = R"({"user_token":"SECRET-ACCT","email":null})";
  claim::deep_link_claim_warm_start(app.handle(), "tok");  // started as a task; returns at once
  ASSERT_TRUE(app.events().wait_for("deep-link-claim-success", std::chrono::seconds(5)));
  // The success payload carries only display_name and email, never the token.
  EXPECT_EQ(app.events().named("deep-link-claim-success").at(0).payload.dump(), R"({"display_name":null,"email":null})");
  // The window comes forward just after the event.
  for (int i = 0; i < 500 && windows_shown.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(windows_shown.load(), 1);
  EXPECT_TRUE(logs.contains("[Claim] Deep link claim success (email_present=false)"));

  claim_reply = {403, R"({"error":"Already linked"})"};
  claim::single_instance_claim(app.handle(), "tok2");
  ASSERT_TRUE(app.events().wait_for("deep-link-claim-error", std::chrono::seconds(5)));
  EXPECT_EQ(app.events().named("deep-link-claim-error").at(0).payload, "Cloud error: Already linked");
  EXPECT_EQ(windows_shown.load(), 1);  // not brought forward on failure
  EXPECT_TRUE(logs.contains("[SingleInstance] Claim failed: Cloud error: Already linked"));
  EXPECT_TRUE(logs.contains("[DeepLink] Claim success"));
  // Neither the account token returned nor the claim token sent may appear in the logs.
  for (const auto& line : logs.formatted()) {
    EXPECT_EQ(line.find("SECRET-ACCT"), std::string::npos) << line;
    EXPECT_EQ(line.find("tok2"), std::string::npos) << line;
  }
}
