// The strict reply readers: what each record accepts, and the message of every refusal.
#include <gtest/gtest.h>

#include "claim/claim_records.hpp"
#include "cloud/backend_records.hpp"
#include "cloud/process_response.hpp"
#include "providers/llm_replies.hpp"

namespace {

// One body that must be refused, paired with the exact error text the reader has to return for it,
// position included.
struct Refusal {
  const char* body;
  const char* message;  // the whole reader message
};

}  // namespace

// Positions are line and column of the last character read when the error is found: the missing
// `model` is reported at column 48, the closing brace, and the duplicate `processed_text` at
// column 42, the end of its second value. An empty body reports column 0, and after a line break
// the column starts again, so the 1 on the second line of the last case is at column 8.
TEST(ReplyReaders, ProcessResponseRefusals) {
  const Refusal cases[] = {
      {R"({"processed_text":"a","mode":"m","provider":"p"})", "missing field `model` at line 1 column 48"},
      {R"({"processed_text":"a","processed_text":"b","mode":"m","provider":"p","model":"x"})",
       "duplicate field `processed_text` at line 1 column 42"},
      {R"({"processed_text":null,"mode":"m","provider":"p","model":"x"})",
       "invalid type: null, expected a string at line 1 column 22"},
      {R"({"processed_text":"a","mode":"m","provider":"p","model":"x","tokens_used":-1})",
       "invalid value: integer `-1`, expected u32 at line 1 column 76"},
      {R"({"processed_text":"a","mode":"m","provider":"p","model":"x","tokens_used":2.5})",
       "invalid type: floating point `2.5`, expected u32 at line 1 column 77"},
      {R"({"processed_text":"a","mode":"m","provider":"p","model":"x","output_tokens":4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 86"},
      {R"({"processed_text":"a","mode":"m","provider":"p","model":"x","input_tokens":"5"})",
       "invalid type: string \"5\", expected u32 at line 1 column 78"},
      {R"({"processed_text":"a","mode":"m","provider":"p","model":"x"} x)", "trailing characters at line 1 column 62"},
      {R"(["processed_text"])", "invalid type: sequence, expected struct ProcessResponse at line 1 column 18"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"<html>", "expected value at line 1 column 1"},
      {"{\"processed_text\":\"a\",\n\"mode\":1}", "invalid type: integer `1`, expected a string at line 2 column 8"},
  };
  for (const auto& c : cases) {
    auto r = cloud::read_process_response(c.body);
    // ASSERT stops at the first body that is accepted, before error() is read from a result
    // holding a value.
    ASSERT_FALSE(r) << c.body;
    EXPECT_EQ(r.error(), c.message) << c.body;
  }
}

TEST(ReplyReaders, ProcessResponseAcceptsWhatItShould) {
  // Unknown keys (even given twice) are ignored, null counts are none, white space may follow.
  auto r = cloud::read_process_response(
      " {\"extra\":1,\"extra\":2,\"processed_text\":\" hi\\n\",\"mode\":\"m\",\"provider\":\"p\",\"model\":\"x\","
      "\"tokens_used\":null,\"input_tokens\":4294967295,\"output_tokens\":0}\n\t ");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->processed_text, " hi\n");
  EXPECT_EQ(r->tokens_used, std::nullopt);
  // 4294967295 is the largest u32 and is accepted here, while 4294967296 is refused in the table
  // above.
  EXPECT_EQ(r->input_tokens, 4294967295u);
  EXPECT_EQ(r->output_tokens, 0u);
  // The written form uses a fixed key order, drops the unknown keys and writes the absent
  // tokens_used as null.
  EXPECT_EQ(cloud::written_form(*r).dump(),
            R"({"processed_text":" hi\n","mode":"m","provider":"p","model":"x","tokens_used":null,)"
            R"("input_tokens":4294967295,"output_tokens":0})");
}

// The flag picks which of the two provider readers parses the body, and every body is refused, so
// only the error text is compared. An empty choices or content list is never the complaint; a null
// usage is passed over too, and the last case fails only on its missing model.
TEST(ReplyReaders, OpenAiAndAnthropicRefusals) {
  struct Case {
    bool openai;
    const char* body;
    const char* message;
  } cases[] = {
      {true, R"({"choices":[{"message":{"role":"assistant","content":null}}],"model":"m"})",
       "invalid type: null, expected a string at line 1 column 57"},
      {true, R"({"choices":[{"message":{"role":"assistant"}}],"model":"m"})",
       "missing field `content` at line 1 column 43"},
      {true, R"({"choices":[],"model":"m","usage":{"prompt_tokens":1,"completion_tokens":2}})",
       "missing field `total_tokens` at line 1 column 75"},
      {true, R"({"choices":[],"model":"m","model":"n"})", "duplicate field `model` at line 1 column 37"},
      {true, R"({"choices":{},"model":"m"})", "invalid type: map, expected a sequence at line 1 column 13"},
      {true, R"({"choices":[],"model":"m"}{})", "trailing characters at line 1 column 27"},
      {false, R"({"content":[{"type":"tool_use","id":"x"}],"model":"m"})",
       "missing field `text` at line 1 column 40"},
      {false, R"({"content":[],"model":"m","usage":{"input_tokens":1,"output_tokens":-3}})",
       "invalid value: integer `-3`, expected u32 at line 1 column 70"},
      {false, R"({"content":[],"usage":null})", "missing field `model` at line 1 column 27"},
  };
  for (const auto& c : cases) {
    std::string err = c.openai ? providers::read_openai_response(c.body).error()
                               : providers::read_anthropic_response(c.body).error();
    EXPECT_EQ(err, c.message) << c.body;
  }
}

// A mode keeps its seven known fields and skips an unknown one whatever it holds, nested arrays
// and null included.
TEST(ReplyReaders, ModesAndFeedback) {
  const char* mode = R"({"id":"a","name":"A","description":"d","system_prompt":"s","provider":"p","model":"m",)"
                     R"("is_builtin":true,"extra":[1,{"x":null}]})";
  auto modes = cloud::read_modes(std::string("[") + mode + "]");
  ASSERT_TRUE(modes) << modes.error();
  EXPECT_EQ(cloud::written_form(*modes).dump(),
            R"([{"id":"a","name":"A","description":"d","system_prompt":"s","provider":"p","model":"m","is_builtin":true}])");
  // White space around an empty list is accepted and writes back as a bare empty array.
  EXPECT_EQ(cloud::written_form(*cloud::read_modes(" [ ] ")).dump(), "[]");

  const Refusal refused[] = {
      {R"([{"id":"a","name":"A","system_prompt":"s","provider":"p","model":"m","is_builtin":true}])",
       "missing field `description` at line 1 column 87"},
      {R"([{"id":"a","name":"A","description":"d","system_prompt":"s","provider":"p","model":"m","is_builtin":"true"}])",
       "invalid type: string \"true\", expected a boolean at line 1 column 106"},
      {R"([{"id":"a","name":"A","description":"d","system_prompt":null,"provider":"p","model":"m","is_builtin":true}])",
       "invalid type: null, expected a string at line 1 column 60"},
  };
  for (const auto& c : refused) EXPECT_EQ(cloud::read_modes(c.body).error(), c.message) << c.body;

  // Feedback is written back as success, id, error in that order, with an absent error written as
  // null.
  auto fb = cloud::read_beta_feedback_response(R"({"success":true,"id":42})");
  ASSERT_TRUE(fb);
  EXPECT_EQ(cloud::written_form(*fb).dump(), R"({"success":true,"id":42,"error":null})");
  fb = cloud::read_beta_feedback_response(R"({"success":false,"error":"nope","id":-1})");
  ASSERT_TRUE(fb);
  // A negative id is accepted because id is read as i64, while 3.5 below is refused as a floating
  // point value.
  EXPECT_EQ(cloud::written_form(*fb).dump(), R"({"success":false,"id":-1,"error":"nope"})");
  EXPECT_EQ(cloud::read_beta_feedback_response(R"({"id":1})").error(), "missing field `success` at line 1 column 8");
  EXPECT_EQ(cloud::read_beta_feedback_response(R"({"success":true,"id":3.5})").error(),
            "invalid type: floating point `3.5`, expected i64 at line 1 column 24");
}

TEST(ReplyReaders, ClaimRecords) {
  // The nested other object carries its own user_token of the wrong type and is skipped whole, so
  // it neither replaces nor clashes with the top-level one.
  auto r = claim::read_claim_api_response(R"({"user_token":"t","email":null,"other":{"user_token":1}})");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->user_token, "t");
  EXPECT_EQ(r->email, std::nullopt);
  EXPECT_EQ(claim::written_form(claim::ClaimResult{"t", std::nullopt, "Ann"}).dump(),
            R"({"user_token":"t","email":null,"display_name":"Ann"})");

  EXPECT_EQ(claim::read_claim_api_response(R"({"error":"a","error":"b"})").error(),
            "duplicate field `error` at line 1 column 24");
  EXPECT_EQ(claim::read_claim_api_response(R"({"email":5})").error(),
            "invalid type: integer `5`, expected a string at line 1 column 10");
  EXPECT_EQ(claim::read_claim_api_response("<html>bad gateway</html>").error(), "expected value at line 1 column 1");
  // A poll reply needs the key token; user_token does not count for it, and extra keys beside
  // token are ignored.
  EXPECT_EQ(claim::read_poll_ok(R"({"user_token":"x"})").error(), "missing field `token` at line 1 column 18");
  EXPECT_EQ(claim::read_poll_ok(R"({"token":"abc","more":true})")->token, "abc");
}

TEST(ReplyReaders, StringEscapesDecode) {
  auto r = cloud::read_process_response(
      R"({"processed_text":"\u00e9\ud83d\ude00\"\\\/\t","mode":"m","provider":"p","model":"x"})");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->processed_text, "\xc3\xa9\xf0\x9f\x98\x80\"\\/\t");
  EXPECT_FALSE(cloud::read_process_response("{\"processed_text\":\"a\nb\"}"));  // raw line break in a string
  EXPECT_FALSE(cloud::read_process_response(R"({"processed_text":"\ud83d"})"));   // lone surrogate
}
