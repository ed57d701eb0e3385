#pragma once
// The installed display adapters as the system records them: the driver's provider text and the
// adapter's description, each possibly missing.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct AdapterRecord {
  std::optional<std::string> provider_name;
  std::optional<std::string> driver_desc;
};

// The adapters of this machine.
std::vector<AdapterRecord> display_adapters();
// The adapters under a PCI device tree laid out like /sys/bus/pci/devices (tests pass a fake one):
// every device whose class is 0x03xxxx, named by its vendor id.
std::vector<AdapterRecord> display_adapters_under(const std::filesystem::path& pci_devices);

}  // namespace platform
