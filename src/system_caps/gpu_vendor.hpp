#pragma once
// The maker of the graphics hardware, preferring NVIDIA, then AMD, then Intel.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display_adapters.hpp"

namespace system_caps {

// "NVIDIA", "AMD", "Intel" or nothing; reads the adapters afresh each call, never fails.
std::optional<std::string> get_gpu_vendor();

// The rules behind it.
std::optional<std::string> vendor_of_text(std::string_view text);  // one adapter's text
std::optional<std::string> pick_vendor(const std::vector<platform::AdapterRecord>& adapters);

}  // namespace system_caps
