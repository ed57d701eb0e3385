/*
 * Chooses the adapter for DirectML. enumerate_adapters turns the platform's DXGI list into
 * DxgiAdapterInfo records, using each adapter's list position as its index and its dedicated
 * memory in MiB. pick_device_id either returns a parsable override value or scores the hardware
 * adapters by vendor rank, then by memory. display, vendor_name and debug_quote only format text
 * for the log lines.
 */
#include "parakeet/dml.hpp"

#include <cstdlib>

#include <fmt/format.h>
#include <unicode/utf8.h>

#include "logging/logger.hpp"
#include "platform/dxgi_adapters.hpp"
#include "core/utf8.hpp"

namespace parakeet::dml {
namespace {

const logging::Target log{"sayloom_lib::parakeet::dml"};

}  // namespace

std::string vendor_name(std::uint32_t vendor_id) {
  switch (vendor_id) {
    case 0x10DE: return "NVIDIA";
    case 0x1002:
    case 0x1022: return "AMD";
    case 0x8086: return "Intel";
    case 0x1414: return "Microsoft";
    case 0x5143: return "Qualcomm";
    default: return "Unknown";
  }
}

// A lower rank is preferred. Two vendor ids share rank 1, and every unlisted vendor gets rank 3,
// so among those only memory decides.
int vendor_rank(std::uint32_t vendor_id) {
  switch (vendor_id) {
    case 0x10DE: return 0;
    case 0x1002:
    case 0x1022: return 1;
    case 0x8086: return 2;
    default: return 3;
  }
}

std::string display(const DxgiAdapterInfo& a) {
  return fmt::format("adapter {}: {} (vendor=0x{:04x}, vram={} MB{})", a.index, a.name, a.vendor_id, a.vram_mb,
                     a.is_software ? ", software" : "");
}

std::vector<DxgiAdapterInfo> enumerate_adapters() {
  auto listed = platform::enumerate_dxgi_adapters();
  if (!listed) {
    log()->warn("[DML] CreateDXGIFactory1 failed: {} — adapter list will be empty", listed.error());
    return {};
  }
  std::vector<DxgiAdapterInfo> out;
  for (std::size_t i = 0; i < listed->size(); ++i) {
    const auto& a = (*listed)[i];
    // Shifting right by 20 converts bytes to MiB and drops any remainder: 12884901888 bytes
    // becomes 12288. The index is the adapter's position in the enumeration.
    out.push_back({a.name, a.dedicated_video_memory >> 20, static_cast<std::uint32_t>(i), a.vendor_id, a.is_software});
  }
  return out;
}

// Digits are accumulated in 64 bits and checked after each step, so the value cannot wrap:
// "4294967296" fails on its last digit. An empty string, "+" alone, a "-" sign or any space gives
// nothing.
std::optional<std::uint32_t> parse_device_id(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

std::string debug_quote(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) out += fmt::format("\\u{{{:x}}}", c);
        else out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

std::optional<std::uint32_t> pick_device_id(const std::vector<DxgiAdapterInfo>& adapters,
                                            std::optional<std::string_view> override_value) {
  if (override_value) {
    // An override that parses is returned without checking it against the listed adapters. One
    // that does not parse is logged with its quoted value, and the automatic pick runs instead.
    if (auto id = parse_device_id(*override_value)) {
      log()->info("[DML] SAYLOOM_DML_DEVICE_ID={} (overriding auto-pick)", *id);
      return id;
    }
    log()->warn("[DML] SAYLOOM_DML_DEVICE_ID={} is not a u32, ignoring", debug_quote(*override_value));
  }
  const DxgiAdapterInfo* best = nullptr;
  for (const auto& a : adapters) {
    if (a.is_software) continue;
    // Only a better rank, or a strictly larger memory at the same rank, replaces the current best.
    // Two adapters with equal rank and equal memory therefore keep the earlier one in the list.
    if (!best || vendor_rank(a.vendor_id) < vendor_rank(best->vendor_id) ||
        (vendor_rank(a.vendor_id) == vendor_rank(best->vendor_id) && a.vram_mb > best->vram_mb)) {
      best = &a;
    }
  }
  // An empty list, or one holding only software adapters, gives nothing.
  if (!best) return std::nullopt;
  return best->index;
}

std::optional<std::uint32_t> pick_device_id(const std::vector<DxgiAdapterInfo>& adapters) {
  const char* v = std::getenv(kDeviceIdVar);
  // A value that is not valid text counts as unset, silently.
  const bool usable = v && utf8::is_valid(v);
  return pick_device_id(adapters, usable ? std::optional<std::string_view>(v) : std::nullopt);
}

}  // namespace parakeet::dml
