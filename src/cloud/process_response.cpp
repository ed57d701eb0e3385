/*
 * Reads the backend's processing reply from its response text and writes it back as ordered JSON
 * for a page. The four text fields are required; the three token counts are optional and, when
 * present, read as unsigned 32-bit values.
 */
#include "cloud/process_response.hpp"

#include "json/written_form.hpp"

namespace cloud {

using json_read::into;

json_read::Read<ProcessResponse> read_process_response(std::string_view body) {
  auto doc = json_read::parse(body);
  if (!doc) return std::unexpected(doc.error());
  ProcessResponse r;
  // One reader shared by all three counts, so each is optional and read_u32 decides the range.
  auto count = [](const json_read::Node& n) { return json_read::read_optional(n, json_read::read_u32); };
  auto ok = json_read::read_struct(*doc, "struct ProcessResponse",
                                   {into("processed_text", true, r.processed_text, json_read::read_string),
                                    into("mode", true, r.mode, json_read::read_string),
                                    into("provider", true, r.provider, json_read::read_string),
                                    into("model", true, r.model, json_read::read_string),
                                    into("tokens_used", false, r.tokens_used, count),
                                    into("input_tokens", false, r.input_tokens, count),
                                    into("output_tokens", false, r.output_tokens, count)});
  if (!ok) return std::unexpected(ok.error());
  return r;
}

nlohmann::ordered_json written_form(const ProcessResponse& r) {
  nlohmann::ordered_json j;
  j["processed_text"] = r.processed_text;
  j["mode"] = r.mode;
  j["provider"] = r.provider;
  j["model"] = r.model;
  // An absent count is written as null, so the page always sees all seven keys.
  j["tokens_used"] = json_write::or_null(r.tokens_used);
  j["input_tokens"] = json_write::or_null(r.input_tokens);
  j["output_tokens"] = json_write::or_null(r.output_tokens);
  return j;
}

void to_json(nlohmann::ordered_json& j, const ProcessResponse& r) { j = written_form(r); }

}  // namespace cloud
