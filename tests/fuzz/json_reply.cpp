// Replies of the outside services, read by the strict JSON reader and each record reader.
#include "claim/claim_records.hpp"
#include "cloud/backend_records.hpp"
#include "cloud/process_response.hpp"
#include "fuzz_input.hpp"
#include "json/strict_reader.hpp"
#include "providers/llm_replies.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One body feeds every reader, so an input shaped for one reply also reaches all the others.
  const std::string_view body = fuzz::as_text(data, size);
  // Only a body the strict reader accepts is described and read as each scalar; the record readers
  // below take the raw body whether it parsed or not.
  if (auto doc = json_read::parse(body)) {
    (void)json_read::describe(*doc);
    (void)json_read::read_string(*doc);
    (void)json_read::read_bool(*doc);
    (void)json_read::read_u32(*doc);
    (void)json_read::read_i64(*doc);
  }
  (void)providers::read_openai_response(body);
  (void)providers::read_anthropic_response(body);
  (void)claim::read_claim_api_response(body);
  (void)claim::read_poll_ok(body);
  (void)cloud::read_process_response(body);
  (void)cloud::read_modes(body);
  (void)cloud::read_beta_feedback_response(body);
  return 0;
}
