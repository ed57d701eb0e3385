/*
 * Works out the GPU maker from display adapter records by upper-casing each adapter's provider
 * text and matching it against fixed substrings. pick_vendor tallies every adapter first, then
 * applies a fixed preference, so a machine with both Intel and NVIDIA adapters reports NVIDIA.
 */
#include "system_caps/gpu_vendor.hpp"

#include <array>
#include <utility>

#include <unicode/unistr.h>

namespace system_caps {

namespace {
std::string to_upper(std::string_view s) {
  std::string out;
  // Upper-cases through ICU, so non-ASCII letters are converted too.
  icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size()))).toUpper().toUTF8String(out);
  return out;
}

// Checked in this order and the first match wins, so a text naming both AMD and Intel gives AMD.
// "ATI " keeps its trailing space so words such as "CORPORATION", which contain "ATI", do not
// match.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kPatterns = {{
    {"NVIDIA", "NVIDIA"},
    {"AMD", "AMD"},
    {"ADVANCED MICRO DEVICES", "AMD"},
    {"ATI ", "AMD"},
    {"INTEL", "Intel"},
}};
}  // namespace

std::optional<std::string> vendor_of_text(std::string_view text) {
  const std::string upper = to_upper(text);
  for (const auto& [pattern, vendor] : kPatterns)
    if (upper.find(pattern) != std::string::npos) return std::string(vendor);
  return std::nullopt;
}

std::optional<std::string> pick_vendor(const std::vector<platform::AdapterRecord>& adapters) {
  bool nvidia = false, amd = false, intel = false;
  for (const auto& a : adapters) {
    // Only a missing provider falls back to the description; an empty one skips the adapter.
    const std::optional<std::string>& text = a.provider_name ? a.provider_name : a.driver_desc;
    if (!text || text->empty()) continue;
    const auto v = vendor_of_text(*text);
    if (!v) continue;
    nvidia |= *v == "NVIDIA";
    amd |= *v == "AMD";
    intel |= *v == "Intel";
  }
  // A fixed preference, independent of adapter order.
  if (nvidia) return "NVIDIA";
  if (amd) return "AMD";
  if (intel) return "Intel";
  return std::nullopt;
}

std::optional<std::string> get_gpu_vendor() { return pick_vendor(platform::display_adapters()); }

}  // namespace system_caps
