/*
 * Tests how the GPU vendor is chosen from adapter records and how Linux display adapters are read
 * from a PCI device tree. pick_vendor looks at each adapter's provider, falling back to the
 * description only when there is no provider, and matches vendor names without regard to case.
 * display_adapters_under is pointed at a temporary tree built by device() to check which entries
 * count as display controllers.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support/test_app.hpp"
#include "system_caps/gpu_vendor.hpp"

namespace {

using platform::AdapterRecord;
using testing_support::TempDir;
namespace fs = std::filesystem;

TEST(GpuVendor, PrecedenceAndMatchingTable) {
  struct Case {
    const char* name;
    std::vector<AdapterRecord> adapters;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"intel then nvidia", {{"Intel Corporation", {}}, {"NVIDIA", {}}}, "NVIDIA"},
      {"nvidia then intel", {{"NVIDIA", {}}, {"Intel Corporation", {}}}, "NVIDIA"},
      {"amd beats intel", {{"Intel Corporation", {}}, {"Advanced Micro Devices, Inc.", {}}}, "AMD"},
      {"ATI with a blank", {{"ATI Technologies Inc.", {}}}, "AMD"},
      {"ATI followed by a letter", {{"ATIX Graphics", {}}}, std::nullopt},
      {"description when provider missing", {{std::nullopt, "NVIDIA GeForce RTX 3060"}}, "NVIDIA"},
      {"empty provider does not fall back", {{"", "NVIDIA GeForce RTX 3060"}}, std::nullopt},
      {"basic display only", {{"Microsoft", "Microsoft Basic Display Adapter"}}, std::nullopt},
      {"lower case", {{"nvidia corporation", {}}}, "NVIDIA"},
      {"mixed case amd", {{"aMd", {}}}, "AMD"},
      {"nothing readable", {{std::nullopt, std::nullopt}}, std::nullopt},
      {"no adapters", {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(system_caps::pick_vendor(c.adapters), c.expected) << c.name;
}

TEST(GpuVendor, UpperCasingIsFullUnicode) {
  // "ß" upper-cases to "SS"; the German sharp s must not hide a match in a longer text.
  EXPECT_EQ(system_caps::vendor_of_text("intel straße"), "Intel");
  // Dotless i upper-cases to a plain I, which an ASCII-only conversion would miss.
  EXPECT_EQ(system_caps::vendor_of_text("nvıdıa"), "NVIDIA");
}

// Writes one device folder with class and vendor files, each ending in a newline like a PCI sysfs
// entry.
void device(const fs::path& root, const std::string& name, const std::string& cls, const std::string& vendor) {
  fs::create_directories(root / name);
  std::ofstream(root / name / "class") << cls << "\n";
  std::ofstream(root / name / "vendor") << vendor << "\n";
}

TEST(GpuVendor, ReadsDisplayControllersFromAPciTree) {
  TempDir tree;
  device(tree.path(), "0000:00:02.0", "0x030000", "0x8086");  // Intel VGA
  device(tree.path(), "0000:01:00.0", "0x030200", "0x10de");  // NVIDIA 3D controller
  // Class 0x0403 is not a display class, so the AMD audio device is left out while the unknown
  // maker stays in the list.
  device(tree.path(), "0000:00:1f.3", "0x040300", "0x1002");  // an AMD audio device: not a display
  device(tree.path(), "0000:02:00.0", "0x030000", "0x1234");  // unknown maker
  const auto adapters = platform::display_adapters_under(tree.path());
  // Three display devices are listed: Intel, NVIDIA and the unknown maker.
  EXPECT_EQ(adapters.size(), 3u);
  EXPECT_EQ(system_caps::pick_vendor(adapters), "NVIDIA");

  TempDir amd_audio_only;
  device(amd_audio_only.path(), "0000:00:1f.3", "0x040300", "0x1002");
  device(amd_audio_only.path(), "0000:00:02.0", "0x030000", "0x8086");
  // The AMD audio device does not make the pick AMD; only the Intel display counts.
  EXPECT_EQ(system_caps::pick_vendor(platform::display_adapters_under(amd_audio_only.path())), "Intel");

  // A root that does not exist gives no adapters instead of an error.
  EXPECT_TRUE(platform::display_adapters_under(tree.path() / "missing").empty());
}

}  // namespace
