#pragma once
// Choosing the display adapter for the DirectML execution provider: an index forced through
// SAYLOOM_DML_DEVICE_ID wins; otherwise the best hardware adapter by vendor, then by memory.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parakeet::dml {

inline constexpr const char* kDeviceIdVar = "SAYLOOM_DML_DEVICE_ID";

struct DxgiAdapterInfo {
  std::string name;
  std::uint64_t vram_mb = 0;
  std::uint32_t index = 0;
  std::uint32_t vendor_id = 0;
  bool is_software = false;
  bool operator==(const DxgiAdapterInfo&) const = default;
};

// "adapter 0: NAME (vendor=0x10de, vram=12288 MB)" with ", software" for a software adapter.
std::string display(const DxgiAdapterInfo& adapter);
std::string vendor_name(std::uint32_t vendor_id);
int vendor_rank(std::uint32_t vendor_id);

// Never fails; empty when the enumeration is unavailable (logged as a warning).
std::vector<DxgiAdapterInfo> enumerate_adapters();

// Reads SAYLOOM_DML_DEVICE_ID afresh and chooses.
std::optional<std::uint32_t> pick_device_id(const std::vector<DxgiAdapterInfo>& adapters);
// The rule itself, with the override's value (nothing when unset).
std::optional<std::uint32_t> pick_device_id(const std::vector<DxgiAdapterInfo>& adapters,
                                            std::optional<std::string_view> override_value);
// Digits with an optional leading "+", at most 4294967295.
std::optional<std::uint32_t> parse_device_id(std::string_view text);
// The value as a quoted, escaped literal for the warning line.
std::string debug_quote(std::string_view text);

}  // namespace parakeet::dml
