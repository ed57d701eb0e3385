// Display adapters from sysfs: PCI devices of base class 0x03 (display controllers). The kernel
// records vendor ids, not driver texts, so each known vendor id is given its maker's provider text.
#include <fstream>
#include <system_error>

#include "platform/display_adapters.hpp"

namespace platform {

namespace fs = std::filesystem;

namespace {

std::optional<unsigned long> read_hex(const fs::path& p) {
  std::ifstream in(p);
  std::string text;
  if (!(in >> text)) return std::nullopt;
  try {
    std::size_t used = 0;
    const unsigned long v = std::stoul(text, &used, 16);
    if (used != text.size()) return std::nullopt;
    return v;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<std::string> provider_of_vendor(unsigned long vendor) {
  switch (vendor) {
    case 0x10de: return "NVIDIA";
    case 0x1002:
    case 0x1022: return "Advanced Micro Devices, Inc.";
    case 0x8086: return "Intel Corporation";
    default: return std::nullopt;
  }
}

}  // namespace

std::vector<AdapterRecord> display_adapters_under(const fs::path& root) {
  std::vector<AdapterRecord> out;
  std::error_code ec;
  fs::directory_iterator it(root, ec), end;
  if (ec) return out;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path dev = it->path();
    const auto cls = read_hex(dev / "class");
    if (!cls || ((*cls >> 16) & 0xff) != 0x03) continue;
    const auto vendor = read_hex(dev / "vendor");
    if (!vendor) continue;
    AdapterRecord rec;
    rec.provider_name = provider_of_vendor(*vendor);
    // The product name is not in sysfs without a PCI id database; the description stays missing.
    out.push_back(std::move(rec));
  }
  return out;
}

std::vector<AdapterRecord> display_adapters() { return display_adapters_under("/sys/bus/pci/devices"); }

}  // namespace platform
