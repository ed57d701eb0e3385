// Linux has no DirectX adapter enumeration (and the runtime no DirectML): the list is unavailable.
#include "platform/display_adapters.hpp"

namespace platform {

std::expected<std::vector<DisplayAdapter>, std::string> enumerate_display_adapters() {
  return std::unexpected(std::string("DXGI is not available on this platform"));
}

}  // namespace platform
