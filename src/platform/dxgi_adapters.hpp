#pragma once
// The DirectX display adapters, numbered as the GPU inference provider numbers them.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace platform {

struct DxgiAdapter {
  std::string name;           // the adapter description, as UTF-8
  std::uint64_t dedicated_video_memory = 0;  // bytes
  std::uint32_t vendor_id = 0;
  bool is_software = false;
};

// Adapters in enumeration order (their position is their index); an error text when the
// enumeration facility itself is unavailable.
std::expected<std::vector<DxgiAdapter>, std::string> enumerate_dxgi_adapters();

}  // namespace platform
