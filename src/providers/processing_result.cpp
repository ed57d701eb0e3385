/*
 * Writes a ProcessingResult as an ordered JSON object, so the eight keys come out in the order
 * they are set below.
 */
#include "providers/processing_result.hpp"

#include "json/written_form.hpp"

namespace providers {

nlohmann::ordered_json written_form(const ProcessingResult& r) {
  nlohmann::ordered_json j;
  j["processed_text"] = r.processed_text;
  j["mode"] = r.mode;
  j["provider"] = r.provider;
  j["model"] = r.model;
  j["tokens_used"] = json_write::or_null(r.tokens_used);
  j["input_tokens"] = json_write::or_null(r.input_tokens);
  j["output_tokens"] = json_write::or_null(r.output_tokens);
  j["total_tokens"] = json_write::or_null(r.total_tokens);
  return j;
}

// Lets nlohmann's conversion of a ProcessingResult into ordered_json use written_form.
void to_json(nlohmann::ordered_json& j, const ProcessingResult& r) { j = written_form(r); }

}  // namespace providers
