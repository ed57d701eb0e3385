#include "providers/processing_result.hpp"

namespace providers {

namespace {
template <typename J>
J count(const std::optional<std::uint32_t>& v) {
  return v ? J(*v) : J(nullptr);
}
}  // namespace

nlohmann::ordered_json written_form(const ProcessingResult& r) {
  nlohmann::ordered_json j;
  j["processed_text"] = r.processed_text;
  j["mode"] = r.mode;
  j["provider"] = r.provider;
  j["model"] = r.model;
  j["tokens_used"] = count<nlohmann::ordered_json>(r.tokens_used);
  j["input_tokens"] = count<nlohmann::ordered_json>(r.input_tokens);
  j["output_tokens"] = count<nlohmann::ordered_json>(r.output_tokens);
  j["total_tokens"] = count<nlohmann::ordered_json>(r.total_tokens);
  return j;
}

void to_json(nlohmann::json& j, const ProcessingResult& r) { j = nlohmann::json::parse(written_form(r).dump()); }

}  // namespace providers
