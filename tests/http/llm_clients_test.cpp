// OpenAI and Anthropic through providers::process_text against local servers standing in for them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "keyring/keyring.hpp"
#include "providers/api_keys.hpp"
#include "providers/llm_clients.hpp"
#include "providers/process_text.hpp"
#include "support/local_server.hpp"
#include "support/received_requests.hpp"
#include "support/log_capture.hpp"
#include "support/test_app.hpp"

using testing_support::LocalServer;
using testing_support::nothing_arrived;
using testing_support::request_at;

namespace {

// Must match the clean-up mode's system prompt byte for byte, because the OpenAI test compares the
// whole request body as a string.
constexpr const char* kCleanUp =
    "You are a minimal text editor. Make as few changes as possible. Only fix obvious grammar errors, add missing "
    "punctuation, and remove filler words (um, uh, like, you know). Do not rephrase, reorder, or rewrite anything. "
    "Preserve the speaker's original wording and style. Return only the corrected text with no explanation.";

// What the shared handler answers: status, body and an optional delay before answering; tests
// overwrite it between requests.
struct Reply {
  int status = 200;
  std::string body;
  int delay_ms = 0;
};

// Each test gets a fresh in-memory credential store and one LocalServer that answers both provider
// paths from the same Reply. Both base URL variables point at that server, so process_text talks
// to it.
struct LlmTest : ::testing::Test {
  LocalServer srv;
  testing_support::TestApp app;
  Reply reply;

  void SetUp() override {
    // Keys written by set_provider_api_key land in this memory store; TearDown resets it with
    // nullptr.
    keyring::set_store(std::make_shared<platform::MemoryCredentialStore>());
    // The lambda captures this and reads reply at request time, so a test can set reply after
    // SetUp has run.
    auto handler = [this](const httplib::Request&, httplib::Response& res) {
      if (reply.delay_ms) std::this_thread::sleep_for(std::chrono::milliseconds(reply.delay_ms));
      res.status = reply.status;
      res.set_content(reply.body, "application/json");
    };
    srv.server().Post("/v1/chat/completions", handler);
    srv.server().Post("/v1/messages", handler);
    srv.start();
    ::setenv(providers::kOpenAiBaseVar, srv.base_url().c_str(), 1);
    ::setenv(providers::kAnthropicBaseVar, srv.base_url().c_str(), 1);
  }
  // Undoes SetUp's environment and store changes so no later test inherits them.
  void TearDown() override {
    ::unsetenv(providers::kOpenAiBaseVar);
    ::unsetenv(providers::kAnthropicBaseVar);
    keyring::set_store(nullptr);
  }
  // Defaults to clean-up mode, a filler-word input and language en, so tests pass only what they
  // vary.
  Result<providers::ProcessingResult> run(const std::string& provider, const std::string& mode = "clean-up",
                                          const std::string& text = "um hello there") {
    return providers::process_text(app.handle(), provider, mode, text, std::string("en"));
  }
};

}  // namespace

TEST_F(LlmTest, OpenAiRequestOnTheWireAndItsResult) {
  ASSERT_TRUE(providers::set_provider_api_key(app.handle(), "openai", "sk-test"));
  // Two choices, extra fields and a usage block: only the first choice's content and the usage
  // counts should reach the result.
  reply.body = R"({"id":"x","choices":[{"index":0,"message":{"role":"assistant","content":" Hello there.\n"}},)"
               R"({"message":{"role":"assistant","content":"ignored"}}],"model":"gpt-4o-mini-2024-07-18",)"
               R"("usage":{"prompt_tokens":10,"completion_tokens":5,"total_tokens":16}})";
  // The quotes in the input check JSON escaping in the outgoing user message.
  auto r = run("openai", "clean-up", "um hello \"there\"");
  ASSERT_TRUE(r) << r.error().display();
  // The content is kept untrimmed, with its leading space and trailing newline. tokens_used copies
  // total_tokens 16, even though 10 plus 5 is 15.
  EXPECT_EQ(providers::written_form(*r).dump(),
            R"({"processed_text":" Hello there.\n","mode":"clean-up","provider":"openai",)"
            R"("model":"gpt-4o-mini-2024-07-18","tokens_used":16,"input_tokens":10,"output_tokens":5,"total_tokens":16})");

  const auto got = request_at(srv, 0);
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.path, "/v1/chat/completions");
  // Compared as a string, so key order, the formatting of temperature 0.3 and the undated model
  // name are all fixed. The reply's dated model name only shows in the result.
  EXPECT_EQ(got.body, std::string(R"({"messages":[{"content":")") + kCleanUp +
                          R"(","role":"system"},{"content":"um hello \"there\"","role":"user"}],)"
                          R"("model":"gpt-4o-mini","temperature":0.3})");
  EXPECT_EQ(got.header("Authorization"), "Bearer sk-test");
  EXPECT_EQ(got.header("Content-Type"), "application/json");
  // An empty value means the header was absent; the OpenAI request carries no x-api-key.
  EXPECT_EQ(got.header("x-api-key"), "");

  // The headers leave in their fixed order, authentication first, with the fixed limits.
  auto req = providers::build_request(providers::Service::OpenAi, "k", "p", "t");
  // build_request with placeholder key, prompt and text shows the header order and limits without
  // sending anything.
  EXPECT_EQ(req.headers, (net::Headers{{"Authorization", "Bearer k"}, {"Content-Type", "application/json"}}));
  EXPECT_EQ(req.connect_timeout, std::chrono::seconds(10));
  EXPECT_EQ(req.total_timeout, std::chrono::seconds(60));
  // With redirects off, a 3xx comes back as an answer; ARedirectIsNotFollowedWithTheKey depends on
  // this.
  EXPECT_FALSE(req.follow_redirects);
}

TEST_F(LlmTest, AnthropicRequestWithACustomModeAndItsResult) {
  ASSERT_TRUE(providers::set_provider_api_key(app.handle(), "anthropic", "ak-test"));
  // The custom mode is looked up by its id custom-haiku, and its prompt becomes Anthropic's system
  // field.
  app.state().settings.with([](auto& s) { s.custom_modes = {{"custom-haiku", "Haiku", "Write a haiku."}}; });
  // Only the first text block, "Old pond", becomes processed_text. Usage has no total, so
  // tokens_used is summed: 12 input plus 30 output gives 42.
  reply.body = R"({"content":[{"type":"text","text":"Old pond"},{"type":"text","text":"x"}],)"
               R"("model":"claude-sonnet-4-20250514","usage":{"input_tokens":12,"output_tokens":30}})";
  auto r = run("anthropic", "custom-haiku", "frog");
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(providers::written_form(*r).dump(),
            R"({"processed_text":"Old pond","mode":"custom-haiku","provider":"anthropic",)"
            R"("model":"claude-sonnet-4-20250514","tokens_used":42,"input_tokens":12,"output_tokens":30,"total_tokens":42})");
  const auto got = request_at(srv, 0);
  EXPECT_EQ(got.path, "/v1/messages");
  // The prompt goes in a top-level system field instead of a system message, next to max_tokens
  // 4096.
  EXPECT_EQ(got.body,
            R"({"max_tokens":4096,"messages":[{"content":"frog","role":"user"}],"model":"claude-sonnet-4-20250514",)"
            R"("system":"Write a haiku."})");
  EXPECT_EQ(got.header("x-api-key"), "ak-test");
  EXPECT_EQ(got.header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(got.header("Content-Type"), "application/json");
  EXPECT_EQ(got.header("Authorization"), "");
  auto req = providers::build_request(providers::Service::Anthropic, "k", "p", "t");
  // Anthropic order: the key, then the API version, then the content type.
  EXPECT_EQ(req.headers, (net::Headers{{"x-api-key", "k"}, {"anthropic-version", "2023-06-01"},
                                       {"Content-Type", "application/json"}}));
}

TEST_F(LlmTest, RepliesAndTheirErrorTexts) {
  ASSERT_TRUE(providers::set_provider_api_key(app.handle(), "openai", "sk"));
  ASSERT_TRUE(providers::set_provider_api_key(app.handle(), "anthropic", "ak"));
  // Non-2xx statuses embed the status line and the raw body; 529 has no reason phrase, so it shows
  // "<unknown status code>". Trailing garbage, null content, a block without text and HTML are
  // each parse errors with a line and column.
  struct Case {
    const char* provider;
    Reply reply;
    const char* outcome;  // the error's display text, or the written result
  } cases[] = {
      {"openai", {401, R"({"error":{"message":"bad key"}})"},
       R"(Provider error: OpenAI API error (401 Unauthorized): {"error":{"message":"bad key"}})"},
      {"anthropic", {529, "overloaded"}, "Provider error: Anthropic API error (529 <unknown status code>): overloaded"},
      {"openai", {200, R"({"choices":[],"model":"m"} trailing)"},
       "Provider error: OpenAI parse error: trailing characters at line 1 column 28"},
      {"openai", {200, R"({"choices":[{"message":{"role":"assistant","content":null}}],"model":"m"})"},
       "Provider error: OpenAI parse error: invalid type: null, expected a string at line 1 column 57"},
      {"anthropic", {200, R"({"content":[{"type":"tool_use"}],"model":"m"})"},
       "Provider error: Anthropic parse error: missing field `text` at line 1 column 31"},
      {"anthropic", {200, "<html>oops</html>"}, "Provider error: Anthropic parse error: expected value at line 1 column 1"},
      {"openai", {200, "{\"choices\":[],\"model\":\"m\",\"usage\":null}\n\t "},
       R"({"processed_text":"","mode":"clean-up","provider":"openai","model":"m","tokens_used":null,)"
       R"("input_tokens":null,"output_tokens":null,"total_tokens":null})"},
      {"anthropic", {200, R"({"content":[],"model":"m"})"},
       R"({"processed_text":"","mode":"clean-up","provider":"anthropic","model":"m","tokens_used":null,)"
       R"("input_tokens":null,"output_tokens":null,"total_tokens":null})"},
  };
  // Trailing whitespace after the JSON is accepted. Empty choices or empty content give empty text
  // with every token count null.
  for (const auto& c : cases) {
    // The handler reads the fixture member, so this changes the answer to the next request.
    reply = c.reply;
    auto r = run(c.provider);
    // The reply body is printed on failure to tell the cases apart.
    EXPECT_EQ(r ? providers::written_form(*r).dump() : r.error().display(), c.outcome) << c.reply.body;
  }
}

TEST_F(LlmTest, NothingIsSentWithoutAKnownProviderOrAKey) {
  // Names are matched exactly: "none", the empty string and the capitalised "OpenAI" are all
  // unknown.
  for (const char* p : {"none", "", "OpenAI"})
    EXPECT_EQ(run(p).error().display(), std::string("Provider error: Unknown provider: ") + p);
  // openai is known but has no key in the fresh store, which gives its own message.
  EXPECT_EQ(run("openai").error().display(),
            "Provider error: No API key configured for openai. Add your key in Settings.");
  // Neither kind of failure sent anything to the server.
  EXPECT_TRUE(nothing_arrived(srv));
}

TEST_F(LlmTest, AKeyWithALineBreakIsRefusedBeforeSendingAndNeverShown) {
  testing_support::LogCapture logs;
  // Storing a key with CR LF succeeds; the refusal has to come when the request is built for
  // sending.
  ASSERT_TRUE(providers::set_provider_api_key(app.handle(), "openai", "sk-LEAK\r\nX-Evil: 1"));
  ASSERT_TRUE(providers::set_provider_api_key(app.handle(), "anthropic", "ak-LEAK\n"));
  auto o = run("openai");
  auto a = run("anthropic");
  ASSERT_FALSE(o);
  ASSERT_FALSE(a);
  EXPECT_TRUE(o.error().display().starts_with("Provider error: OpenAI request failed: ")) << o.error().display();
  EXPECT_TRUE(a.error().display().starts_with("Provider error: Anthropic request failed: ")) << a.error().display();
  // The error text names the provider but must not echo any part of the key.
  EXPECT_EQ(o.error().display().find("LEAK"), std::string::npos);
  EXPECT_EQ(a.error().display().find("LEAK"), std::string::npos);
  EXPECT_TRUE(nothing_arrived(srv));
  // LogCapture holds every line logged during the test, and none may contain the key.
  for (const auto& line : logs.formatted()) EXPECT_EQ(line.find("LEAK"), std::string::npos) << line;
}

TEST_F(LlmTest, ARedirectIsNotFollowedWithTheKey) {
  // Accepts POST on any path, so a followed redirect would be recorded here whatever the Location
  // path.
  LocalServer elsewhere;
  elsewhere.server().Post(".*", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "text/plain"); });
  elsewhere.start();
  // The fixture server is stopped, and the OpenAI base variable is then pointed at the redirecting
  // server.
  srv.stop();
  LocalServer redirecting;
  redirecting.server().Post("/v1/chat/completions", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 307;
    res.set_header("Location", elsewhere.base_url() + "/steal");
  });
  redirecting.start();
  ::setenv(providers::kOpenAiBaseVar, redirecting.base_url().c_str(), 1);
  ASSERT_TRUE(providers::set_provider_api_key(app.handle(), "openai", "sk"));
  // The 307 comes back as an API error with an empty body instead of being followed.
  EXPECT_EQ(run("openai").error().display(), "Provider error: OpenAI API error (307 Temporary Redirect): ");
  // The Location target never received the request or the key.
  EXPECT_TRUE(nothing_arrived(elsewhere));
}

TEST_F(LlmTest, TimeLimitsGiveTheRequestOrResponseText) {
  // No reply within the limit: the request failed.
  reply = {200, R"({"choices":[],"model":"m"})", 1500};
  // build_request and run_exchange bypass process_text so the timeout can be shortened; k, p and t
  // are arbitrary.
  auto req = providers::build_request(providers::Service::OpenAi, "k", "p", "t");
  req.total_timeout = std::chrono::milliseconds(300);
  auto r = providers::run_exchange(providers::Service::OpenAi, req, "clean-up");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().display().starts_with("Provider error: OpenAI request failed: ")) << r.error().display();
  EXPECT_NE(r.error().display().find("timed out"), std::string::npos);

  // The status arrived, the body stalls: the response failed.
  LocalServer stalling;
  stalling.server().Post("/v1/messages", [](const httplib::Request&, httplib::Response& res) {
    // Writes 11 bytes, the start of a JSON object, then stalls past the 400 ms limit: the headers
    // arrive, but the body never finishes in time.
    res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
      sink.write("{\"content\":", 11);
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      sink.done();
      return true;
    });
  });
  stalling.start();
  ::setenv(providers::kAnthropicBaseVar, stalling.base_url().c_str(), 1);
  auto slow = providers::build_request(providers::Service::Anthropic, "k", "p", "t");
  slow.total_timeout = std::chrono::milliseconds(400);
  auto s = providers::run_exchange(providers::Service::Anthropic, slow, "clean-up");
  ASSERT_FALSE(s);
  // A failure after the status has arrived reads as a response error, unlike the request error
  // above.
  EXPECT_TRUE(s.error().display().starts_with("Provider error: Anthropic response error: ")) << s.error().display();
}
