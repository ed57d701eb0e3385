// Stands in until the shell's deep-link facility lands.
#include "deep_link/deep_link.hpp"
#include "logging/logger.hpp"

namespace deep_link {
std::expected<std::vector<std::string>, std::string> launch_links(const shell::AppHandle&) {
  return std::unexpected(std::string("deep links are not available in this build"));
}
void listen_for_links(const shell::AppHandle&) {
  logging::get("sayloom_lib")->info("[DeepLink] Deep links are not available in this build; not listening");
}
}  // namespace deep_link
