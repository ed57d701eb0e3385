/*
 * Parses backend reply bodies into the claim records through the strict JSON reader and writes a
 * claim result out as ordered JSON; each reader parses the text first, then fills a default record
 * field by field, passing either step's error on unchanged.
 */
#include "claim/claim_records.hpp"

#include "json/written_form.hpp"

namespace claim {

using json_read::into;
using json_read::Node;

namespace {
json_read::Read<std::optional<std::string>> optional_text(const Node& n) {
  return json_read::read_optional(n, json_read::read_string);
}
}  // namespace

json_read::Read<ClaimApiResponse> read_claim_api_response(std::string_view body) {
  auto doc = json_read::parse(body);
  if (!doc) return std::unexpected(doc.error());
  ClaimApiResponse r;
  // Unlike the poll reply below, every field here is marked false and read through optional_text,
  // so none is read as a plain required string.
  auto ok = json_read::read_struct(*doc, "struct ClaimApiResponse",
                                   {into("user_token", false, r.user_token, optional_text),
                                    into("email", false, r.email, optional_text),
                                    into("display_name", false, r.display_name, optional_text),
                                    into("error", false, r.error, optional_text)});
  if (!ok) return std::unexpected(ok.error());
  return r;
}

json_read::Read<PollOk> read_poll_ok(std::string_view body) {
  auto doc = json_read::parse(body);
  if (!doc) return std::unexpected(doc.error());
  PollOk r;
  auto ok = json_read::read_struct(*doc, "struct PollOk", {into("token", true, r.token, json_read::read_string)});
  if (!ok) return std::unexpected(ok.error());
  return r;
}

nlohmann::ordered_json written_form(const ClaimResult& r) {
  nlohmann::ordered_json j;
  j["user_token"] = r.user_token;
  // Assigning always creates the key, so all three keys appear in their fixed order even when a
  // value is absent.
  j["email"] = json_write::or_null(r.email);
  j["display_name"] = json_write::or_null(r.display_name);
  return j;
}

// Lets nlohmann's conversions write a ClaimResult in exactly the shape of written_form.
void to_json(nlohmann::ordered_json& j, const ClaimResult& r) { j = written_form(r); }

}  // namespace claim
