#pragma once
// The system's display adapters as the GPU inference provider numbers them.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace platform {

struct DisplayAdapter {
  std::string name;           // the adapter description, as UTF-8
  std::uint64_t dedicated_video_memory = 0;  // bytes
  std::uint32_t vendor_id = 0;
  bool is_software = false;
};

// Adapters in enumeration order (their position is their index); an error text when the
// enumeration facility itself is unavailable.
std::expected<std::vector<DisplayAdapter>, std::string> enumerate_display_adapters();

}  // namespace platform
