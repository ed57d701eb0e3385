// The backend processing client, the backend branch of process_text and the cloud commands,
// against a local server standing in for the backend.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cloud/backend_url.hpp"
#include "cloud/cloud_commands.hpp"
#include "cloud/process_with_cloud.hpp"
#include "providers/process_text.hpp"
#include "support/local_server.hpp"
#include "support/received_requests.hpp"
#include "support/log_capture.hpp"
#include "support/test_app.hpp"

using testing_support::LocalServer;
using testing_support::nothing_arrived;
using testing_support::request_at;

namespace {

// A 64-character machine id that SetUp stores in the app state; the header checks compare
// X-Machine-Id against it.
const std::string kMachine(64, 'e');

// Describes what the shared handler answers. Tests overwrite it before each call. The default is
// status 200 with an empty body and no extra headers.
struct Reply {
  int status = 200;
  std::string body;
  net::Headers headers;
};

// Each test gets a fresh server, app and reply. Because the handler reads `reply` when a request
// arrives, a test can change the answer between calls without restarting anything.
struct BackendTest : ::testing::Test {
  LocalServer srv;
  testing_support::TestApp app;
  Reply reply;

  void SetUp() override {
    // One handler serves all three routes, so setting `reply` controls whichever endpoint the call
    // under test reaches.
    auto handler = [this](const httplib::Request&, httplib::Response& res) {
      res.status = reply.status;
      for (const auto& [n, v] : reply.headers) res.set_header(n, v);
      res.set_content(reply.body, "application/json");
    };
    srv.server().Post("/api/process", handler);
    srv.server().Get("/api/modes", handler);
    srv.server().Post("/api/beta-feedback", handler);
    // The server must be listening before the backend variable points at it. Here the variable
    // carries a trailing "/api/", and the path checks below show the request still lands on
    // /api/process.
    srv.start();
    ::setenv(cloud::kBackendUrlVar, (srv.base_url() + "/api/").c_str(), 1);
    // A signed-in user with a machine id is the baseline, so requests carry both headers. Single
    // tests clear one or the other to reach the signed-out and no-machine-id branches.
    app.state().user_token.set("ut-123");
    app.state().machine_id.set(kMachine);
  }
  // Unsetting the variable keeps this server's address from reaching later tests in the same
  // process, since each of them starts its own server.
  void TearDown() override { ::unsetenv(cloud::kBackendUrlVar); }
};

// A minimal successful processing reply. process_text replaces its provider "openai" with
// "sayloom" in the written form, as the first test checks.
const char* kOkReply = R"({"processed_text":"Hi.","mode":"clean-up","provider":"openai","model":"gpt","tokens_used":9})";

}  // namespace

// The "sayloom" provider routes through the backend. The written form adds null input and output
// token counts and copies tokens_used (9) into total_tokens. The request body has sorted keys,
// takes its language from settings ("de"), and leaves model and provider empty.
TEST_F(BackendTest, BuiltInModeThroughProcessText) {
  app.state().settings.with([](auto& s) { s.language = "de"; });
  reply.body = kOkReply;
  auto r = providers::process_text(app.handle(), "sayloom", "clean-up", "hi", std::nullopt);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(providers::written_form(*r).dump(),
            R"({"processed_text":"Hi.","mode":"clean-up","provider":"sayloom","model":"gpt","tokens_used":9,)"
            R"("input_tokens":null,"output_tokens":null,"total_tokens":9})");
  const auto got = request_at(srv, 0);
  EXPECT_EQ(got.path, "/api/process");
  EXPECT_EQ(got.body, R"({"language":"de","mode":"clean-up","model":"","provider":"","text":"hi"})");
  EXPECT_EQ(got.header("Content-Type"), "application/json");
  EXPECT_EQ(got.header("X-User-Token"), "ut-123");
  EXPECT_EQ(got.header("X-Machine-Id"), kMachine);

  // Called directly, build_process_request maps "t", "m", "p", "o" to text, mode, provider and
  // model. The headers come in a fixed order, the overall limit is 30 seconds, and the language is
  // empty here rather than taken from settings.
  auto req = cloud::build_process_request(app.handle(), "t", "m", "p", "o", std::nullopt, "");
  ASSERT_TRUE(req);
  EXPECT_EQ(req->headers, (net::Headers{{"Content-Type", "application/json"}, {"X-User-Token", "ut-123"},
                                        {"X-Machine-Id", kMachine}}));
  EXPECT_EQ(req->total_timeout, std::chrono::seconds(30));
  EXPECT_EQ(req->body, R"({"language":"","mode":"m","model":"o","provider":"p","text":"t"})");
}

// The custom mode id is looked up in settings.custom_modes, and its prompt is sent as
// system_prompt. The explicit "fr" wins over settings. With no machine id, the recorded
// X-Machine-Id header reads empty.
TEST_F(BackendTest, CustomModeSendsItsPromptBetweenProviderAndText) {
  app.state().settings.with([](auto& s) { s.custom_modes = {{"custom-x", "X", "Be brief."}}; });
  app.state().machine_id.set(std::nullopt);
  reply.body = kOkReply;
  ASSERT_TRUE(providers::process_text(app.handle(), "sayloom", "custom-x", "hi", std::string("fr")));
  const auto got = request_at(srv, 0);
  EXPECT_EQ(got.body,
            R"({"language":"fr","mode":"custom-x","model":"","provider":"","system_prompt":"Be brief.","text":"hi"})");
  EXPECT_EQ(got.header("X-Machine-Id"), "");
}

// Without a token, both send_for_processing and get_modes fail with the same display text before
// anything is sent. The attempt is still logged, with the empty model at the end of the line.
TEST_F(BackendTest, SignedOutSendsNothingButLogsTheAttempt) {
  testing_support::LogCapture logs;
  app.state().user_token.set(std::nullopt);
  auto r = cloud::send_for_processing(app.handle(), "t", "m", "p", "");
  EXPECT_EQ(r.error().display(), "Cloud error: Not authenticated — please sign in to your Sayloom account");
  EXPECT_TRUE(logs.contains("[Cloud] Sending for processing: mode=m, provider=p, model="));
  EXPECT_EQ(cloud::get_modes(app.handle()).error().display(),
            "Cloud error: Not authenticated — please sign in to your Sayloom account");
  EXPECT_TRUE(nothing_arrived(srv));
}

// The expected error payloads show the rules. The request id comes from x-request-id, else from
// cf-ray. A non-ASCII x-request-id drops the prefix entirely instead of falling back. Parse errors
// quote at most 200 bytes of the body, cut back to a character boundary: 199 'a' followed by the
// 2-byte é at bytes 199–200 leaves just the 199 'a'.
TEST_F(BackendTest, ProcessingReplyTexts) {
  const std::string junk300(300, 'j');
  const std::string straddle = std::string(199, 'a') + "\xc3\xa9" + "more";
  struct Case {
    Reply reply;
    std::string text;
  } cases[] = {
      {{401, "denied", {{"x-request-id", "abc"}, {"cf-ray", "ray"}}}, "req_id=abc API error (401 Unauthorized): denied"},
      {{500, "boom", {{"cf-ray", "8f-AMS"}}}, "req_id=8f-AMS API error (500 Internal Server Error): boom"},
      {{502, "<html>bad</html>", {}}, "API error (502 Bad Gateway): <html>bad</html>"},
      {{503, "x", {{"x-request-id", "caf\xc3\xa9"}, {"cf-ray", "ray"}}}, "API error (503 Service Unavailable): x"},
      {{200, "", {}}, "Parse error: EOF while parsing a value at line 1 column 0 \u2014 body: "},
      {{200, junk300, {}}, "Parse error: expected value at line 1 column 1 \u2014 body: " + std::string(200, 'j')},
      {{200, straddle, {}}, "Parse error: expected value at line 1 column 1 \u2014 body: " + std::string(199, 'a')},
      {{200, R"({"processed_text":"a","mode":"m","provider":"p"})", {}},
       "Parse error: missing field `model` at line 1 column 48 \u2014 body: "
       R"({"processed_text":"a","mode":"m","provider":"p"})"},
  };
  // Each case replaces the fixture's reply and reuses the same server.
  for (const auto& c : cases) {
    reply = c.reply;
    auto r = cloud::send_for_processing(app.handle(), "t", "m", "p", "o");
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().kind(), AppErrorKind::Cloud);
    EXPECT_EQ(r.error().payload(), c.text);
  }
}

// Mode, provider and model are kept as the backend sent them, and the unknown "extra" field is
// dropped. Missing token counts become null, with no total_tokens key in this form. The log counts
// characters: "hé" is 3 bytes but reported as 2. Language falls back to "en" when settings set
// none.
TEST_F(BackendTest, ProcessingSuccessKeepsWhatTheBackendSaid) {
  testing_support::LogCapture logs;
  reply.body = R"({"processed_text":"h\u00e9","mode":"m2","provider":"anthropic","model":"c","extra":true})";
  auto r = cloud::send_for_processing(app.handle(), "t", "m", "p", "");
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(cloud::written_form(*r).dump(),
            R"({"processed_text":"hé","mode":"m2","provider":"anthropic","model":"c","tokens_used":null,)"
            R"("input_tokens":null,"output_tokens":null})");
  EXPECT_TRUE(logs.contains("[Cloud] Processing complete, got 2 chars"));
  EXPECT_EQ(request_at(srv, 0).body, R"({"language":"en","mode":"m","model":"","provider":"p","text":"t"})");
  // The account token must never appear in any formatted log line.
  for (const auto& line : logs.formatted()) EXPECT_EQ(line.find("ut-123"), std::string::npos) << line;
}

// An empty backend address fails as a network error. A token holding CR LF is refused before any
// byte reaches the server, and the error text does not echo the injected header name.
TEST_F(BackendTest, TransportFailuresAndAControlByteInTheToken) {
  ::setenv(cloud::kBackendUrlVar, "", 1);
  auto r = cloud::send_for_processing(app.handle(), "t", "m", "p", "o");
  EXPECT_TRUE(r.error().payload().starts_with("Network error: ")) << r.error().payload();

  ::setenv(cloud::kBackendUrlVar, srv.base_url().c_str(), 1);
  app.state().user_token.set("ut\r\nX-Evil: 1");
  r = cloud::send_for_processing(app.handle(), "t", "m", "p", "o");
  EXPECT_TRUE(r.error().payload().starts_with("Network error: ")) << r.error().payload();
  EXPECT_EQ(r.error().payload().find("X-Evil"), std::string::npos);
  EXPECT_TRUE(nothing_arrived(srv));
}

// The time limit covers the whole exchange. The first route sleeps 1200 ms before answering, which
// gives "Network error". The stall route sends headers and "{" and then stalls, so the failure
// surfaces while reading the body as "Response error".
TEST_F(BackendTest, ProcessingTimeLimitGivesNetworkOrResponseError) {
  LocalServer slow;
  slow.server().Post("/api/process", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    res.set_content(kOkReply, "application/json");
  });
  slow.server().Post("/stall/api/process", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
      sink.write("{", 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1200));
      sink.done();
      return true;
    });
  });
  slow.start();
  // Each pair is a path prefix on the backend address and the error prefix its timeout should
  // produce.
  for (const auto& [base, prefix] : {std::pair{std::string(""), "Network error: "}, {std::string("/stall"), "Response error: "}}) {
    ::setenv(cloud::kBackendUrlVar, (slow.base_url() + base).c_str(), 1);
    auto req = cloud::build_process_request(app.handle(), "t", "m", "p", "o", std::nullopt, std::nullopt);
    ASSERT_TRUE(req);
    // The limit is cut from 30 s to 300 ms, well under the handlers' 1200 ms delay, so each case
    // fails quickly.
    req->total_timeout = std::chrono::milliseconds(300);
    auto r = cloud::run_process_request(*req);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().payload().starts_with(prefix)) << r.error().payload();
  }
}

// get_modes is a GET carrying both account headers, and it logs how many modes it got. An empty
// array is a success with zero modes.
TEST_F(BackendTest, ModesCommand) {
  testing_support::LogCapture logs;
  reply.body = R"([{"id":"a","name":"A","description":"d","system_prompt":"s","provider":"p","model":"m","is_builtin":false}])";
  auto modes = cloud::get_modes(app.handle());
  ASSERT_TRUE(modes) << modes.error().display();
  ASSERT_EQ(modes->size(), 1u);
  EXPECT_EQ(modes->at(0).id, "a");
  const auto got = request_at(srv, 0);
  EXPECT_EQ(got.method, "GET");
  EXPECT_EQ(got.path, "/api/modes");
  EXPECT_EQ(got.header("X-User-Token"), "ut-123");
  EXPECT_EQ(got.header("X-Machine-Id"), kMachine);
  EXPECT_TRUE(logs.contains("[Cloud] Fetching modes"));
  EXPECT_TRUE(logs.contains("[Cloud] Got 1 modes"));

  reply.body = "[]";
  EXPECT_TRUE(cloud::get_modes(app.handle())->empty());
  EXPECT_TRUE(logs.contains("[Cloud] Got 0 modes"));

  reply = {500, "down", {{"x-request-id", "rid-1"}}};
  EXPECT_EQ(cloud::get_modes(app.handle()).error().display(),
            "Cloud error: req_id=rid-1 API error (500 Internal Server Error): down");
  // 198 'z' are followed by the 3-byte € at bytes 198–200. The 200-byte cut falls inside it, so
  // only the 198 'z' are quoted.
  reply = {200, std::string(198, 'z') + "\xe2\x82\xac" + std::string(99, 'z'), {}};
  EXPECT_EQ(cloud::get_modes(app.handle()).error().display(),
            "Cloud error: Parse error: expected value at line 1 column 1 \u2014 body: " + std::string(198, 'z'));
}

// Feedback needs no sign-in and sends no account headers even while a token is set. Body keys are
// sorted and inner quotes escaped.
TEST_F(BackendTest, FeedbackCommand) {
  reply.body = R"({"success":true,"id":42})";
  auto r = cloud::submit_beta_feedback("a@b.c", "Ann", "bug", "Crash", "It \"crashed\"");
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(cloud::written_form(*r).dump(), R"({"success":true,"id":42,"error":null})");
  const auto got = request_at(srv, 0);
  EXPECT_EQ(got.body,
            R"({"category":"bug","description":"It \"crashed\"","email":"a@b.c","name":"Ann","subject":"Crash"})");
  EXPECT_EQ(got.header("Content-Type"), "application/json");
  EXPECT_EQ(got.header("X-User-Token"), "");  // signed in, yet no account header
  EXPECT_EQ(got.header("X-Machine-Id"), "");

  // A 422 with a string "error" field shows only that text, without req_id. A non-string error
  // falls back to the generic API error with the body. "success":false is still a successful
  // result. A missing "success" is a parse error.
  struct Case {
    Reply reply;
    const char* outcome;
  } cases[] = {
      {{200, R"({"success":false,"error":"closed"})", {}}, R"({"success":false,"id":null,"error":"closed"})"},
      {{422, R"({"error":"Subject too long"})", {{"x-request-id", "r"}}}, "Cloud error: Subject too long"},
      {{422, R"({"error":5})", {{"x-request-id", "r"}}}, R"(Cloud error: API error (422 Unprocessable Entity): {"error":5})"},
      {{500, "oops", {}}, "Cloud error: API error (500 Internal Server Error): oops"},
      {{200, R"({"id":1})", {}}, "Cloud error: Parse error: missing field `success` at line 1 column 8"},
  };
  for (const auto& c : cases) {
    reply = c.reply;
    auto f = cloud::submit_beta_feedback("", "", "", "", "");
    EXPECT_EQ(f ? cloud::written_form(*f).dump() : f.error().display(), c.outcome);
  }
}
