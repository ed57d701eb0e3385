/*
 * Reads the backend's mode list and feedback reply from response text and writes them back as JSON
 * for the pages. Reading parses the body, then read_struct fills each field through its reader,
 * with a required flag per key. Writing uses ordered_json so keys come out in declaration order,
 * and to_json lets nlohmann serialise these records through their written form.
 */
#include "cloud/backend_records.hpp"

#include "json/written_form.hpp"

namespace cloud {

using json_read::into;
using json_read::Node;
using json_read::Read;

namespace {
Read<Mode> read_mode(const Node& n) {
  Mode m;
  // Every key is marked required and each value must suit its reader, for example is_builtin as a
  // bool.
  auto ok = json_read::read_struct(n, "struct Mode",
                                   {into("id", true, m.id, json_read::read_string),
                                    into("name", true, m.name, json_read::read_string),
                                    into("description", true, m.description, json_read::read_string),
                                    into("system_prompt", true, m.system_prompt, json_read::read_string),
                                    into("provider", true, m.provider, json_read::read_string),
                                    into("model", true, m.model, json_read::read_string),
                                    into("is_builtin", true, m.is_builtin, json_read::read_bool)});
  if (!ok) return std::unexpected(ok.error());
  return m;
}
}  // namespace

Read<std::vector<Mode>> read_modes(std::string_view body) {
  auto doc = json_read::parse(body);
  if (!doc) return std::unexpected(doc.error());
  // Each list element is read with read_mode.
  return json_read::read_list<Mode>(*doc, read_mode);
}

Read<BetaFeedbackResponse> read_beta_feedback_response(std::string_view body) {
  auto doc = json_read::parse(body);
  if (!doc) return std::unexpected(doc.error());
  BetaFeedbackResponse r;
  // Only "success" is required; "id" and "error" may be left out and are read through
  // read_optional.
  auto ok = json_read::read_struct(
      *doc, "struct BetaFeedbackResponse",
      {into("success", true, r.success, json_read::read_bool),
       into("id", false, r.id, [](const Node& n) { return json_read::read_optional(n, json_read::read_i64); }),
       into("error", false, r.error, [](const Node& n) { return json_read::read_optional(n, json_read::read_string); })});
  if (!ok) return std::unexpected(ok.error());
  return r;
}

nlohmann::ordered_json written_form(const Mode& m) {
  nlohmann::ordered_json j;
  j["id"] = m.id;
  j["name"] = m.name;
  j["description"] = m.description;
  j["system_prompt"] = m.system_prompt;
  j["provider"] = m.provider;
  j["model"] = m.model;
  j["is_builtin"] = m.is_builtin;
  return j;
}

nlohmann::ordered_json written_form(const std::vector<Mode>& modes) {
  auto a = nlohmann::ordered_json::array();
  // An empty list writes an empty JSON array, not null.
  for (const auto& m : modes) a.push_back(written_form(m));
  return a;
}

nlohmann::ordered_json written_form(const BetaFeedbackResponse& r) {
  nlohmann::ordered_json j;
  j["success"] = r.success;
  // or_null writes an absent id or error as null, so both keys are always present.
  j["id"] = json_write::or_null(r.id);
  j["error"] = json_write::or_null(r.error);
  return j;
}

void to_json(nlohmann::ordered_json& j, const Mode& m) { j = written_form(m); }
void to_json(nlohmann::ordered_json& j, const BetaFeedbackResponse& r) { j = written_form(r); }

}  // namespace cloud
