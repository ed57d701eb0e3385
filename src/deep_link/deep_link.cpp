/*
 * Finds "sayloom:" links among the launch arguments and routes runtime deep-link payloads to claim
 * handling. listen_for_links stores the app handle in a guarded slot. deliver_new_url_event reads
 * that slot and, when it is set, passes the payload to on_deep_link_event, which starts a
 * warm-start claim for each claim token it parses.
 */
#include "deep_link/deep_link.hpp"

#include <mutex>
#include <optional>

#include "claim/claim_link.hpp"
#include "claim/link_tasks.hpp"
#include "lib/setup.hpp"
#include "logging/logger.hpp"
#include "state/guarded.hpp"

namespace deep_link {

namespace {
const logging::Target log{"sayloom_lib"};

state::Guarded<std::optional<shell::AppHandle>>& listener_slot() {
  static state::Guarded<std::optional<shell::AppHandle>> app;
  return app;
}

bool has_our_scheme(const std::string& arg) {
  constexpr std::string_view scheme = "sayloom:";
  // Compares the prefix byte by byte, folding only ASCII upper case, so "SayLoom:x" matches and
  // "sayloom" without the colon does not.
  if (arg.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    char c = arg[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != scheme[i]) return false;
  }
  return true;
}
}  // namespace

std::vector<std::string> links_in(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (const auto& a : args)
    if (has_our_scheme(a)) out.push_back(a);
  return out;
}

std::expected<std::vector<std::string>, std::string> launch_links(const shell::AppHandle&) {
  return links_in(lib::process_args());
}

void listen_for_links(const shell::AppHandle& app) { listener_slot().set(app); }

void deliver_new_url_event(const nlohmann::json& payload) {
  // Before listen_for_links has run, payloads are dropped.
  if (auto app = listener_slot().get()) on_deep_link_event(*app, payload);
}

void on_deep_link_event(const shell::AppHandle& app, const nlohmann::json& payload) {
  log()->info("[DeepLink] Warm start event received");
  if (!payload.is_array()) return;
  // The whole payload is ignored if any element is not a string, so a mixed array starts no claim.
  for (const auto& item : payload)
    if (!item.is_string()) return;
  for (const auto& item : payload) {
    // Strings that do not parse as claim links are skipped.
    if (auto token = claim::parse_claim_token(item.get<std::string>())) {
      log()->info("[DeepLink] Warm start — found claim token");
      claim::deep_link_claim_warm_start(app, std::move(*token));
    }
  }
}
}  // namespace deep_link
