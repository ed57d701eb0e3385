// Linux has no DirectX adapter enumeration (and the runtime no DirectML): the list is unavailable.
#include "platform/dxgi_adapters.hpp"

namespace platform {

std::expected<std::vector<DxgiAdapter>, std::string> enumerate_dxgi_adapters() {
  return std::unexpected(std::string("DXGI is not available on this platform"));
}

}  // namespace platform
