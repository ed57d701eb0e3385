// Choosing the DirectML adapter: the override variable, then vendor rank, then memory.
#include <gtest/gtest.h>

#include <cstdlib>

#include "parakeet/dml.hpp"

using parakeet::dml::DxgiAdapterInfo;
using parakeet::dml::pick_device_id;

namespace {

// Builds an adapter named "GPU <index>" with vram in MB; the fields follow the aggregate order
// name, vram, index, vendor, software, the same order the display test spells out by hand.
DxgiAdapterInfo adapter(std::uint32_t index, std::uint32_t vendor, std::uint64_t vram, bool software = false) {
  return {"GPU " + std::to_string(index), vram, index, vendor, software};
}

// One table row: an empty override_value means the variable is absent, and an empty expected means
// no adapter may be chosen.
struct PickCase {
  const char* name;
  std::vector<DxgiAdapterInfo> adapters;
  std::optional<std::string> override_value;
  std::optional<std::uint32_t> expected;
};

// Lets gtest print a failing row by its name instead of dumping the struct's bytes.
void PrintTo(const PickCase& c, std::ostream* os) { *os << c.name; }

class DmlPick : public ::testing::TestWithParam<PickCase> {};

TEST_P(DmlPick, ChoosesTheAdapter) {
  const auto& c = GetParam();
  std::optional<std::string_view> value;
  // The string_view points into the parameter's own string, which lives as long as the test, so
  // the view stays valid through the call.
  if (c.override_value) value = *c.override_value;
  EXPECT_EQ(pick_device_id(c.adapters, value), c.expected);
}

// Vendor rank outweighs memory (a 4096 MB card labelled nvidia beats a 16384 MB amd one in either
// order), memory decides within a vendor, equal adapters keep the lower index, and software
// adapters are skipped. An override must be plain decimal digits with an optional "+" up to
// 4294967295; "", " 1", "-1" and "1.0" fall back to the ranked pick (0 here). An accepted override
// is returned even when no adapter exists, as "+2" shows.
INSTANTIATE_TEST_SUITE_P(
    Adapters, DmlPick,
    ::testing::Values(
        PickCase{"none", {}, std::nullopt, std::nullopt},
        PickCase{"only_software", {adapter(0, 0x1414, 0, true)}, std::nullopt, std::nullopt},
        PickCase{"nvidia_beats_bigger_amd", {adapter(0, 0x1002, 16384), adapter(1, 0x10DE, 4096)}, std::nullopt, 1},
        PickCase{"nvidia_beats_bigger_amd_reversed", {adapter(0, 0x10DE, 4096), adapter(1, 0x1002, 16384)},
                 std::nullopt, 0},
        PickCase{"more_memory_same_vendor", {adapter(0, 0x10DE, 8192), adapter(1, 0x10DE, 12288)}, std::nullopt, 1},
        PickCase{"equal_intel_first_wins", {adapter(0, 0x8086, 128), adapter(1, 0x8086, 128)}, std::nullopt, 0},
        PickCase{"intel_beats_microsoft", {adapter(0, 0x1414, 8192), adapter(1, 0x8086, 128)}, std::nullopt, 1},
        PickCase{"software_skipped", {adapter(0, 0x10DE, 99999, true), adapter(1, 0x5143, 1)}, std::nullopt, 1},
        PickCase{"amd_1022_ranks_as_amd", {adapter(0, 0x8086, 9000), adapter(1, 0x1022, 10)}, std::nullopt, 1},
        PickCase{"override_wins", {adapter(0, 0x10DE, 8192)}, "1", 1},
        PickCase{"override_plus", {}, "+2", 2},
        PickCase{"override_max", {}, "4294967295", 4294967295u},
        PickCase{"override_empty", {adapter(0, 0x10DE, 1)}, "", 0},
        PickCase{"override_space", {adapter(0, 0x10DE, 1)}, " 1", 0},
        PickCase{"override_negative", {adapter(0, 0x10DE, 1)}, "-1", 0},
        PickCase{"override_decimal", {adapter(0, 0x10DE, 1)}, "1.0", 0},
        PickCase{"override_too_large", {}, "4294967296", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The one-argument overload reads kDeviceIdVar on every call: three calls over the same list give
// 7, then 0 for a value that is not text, then 0 once the variable is removed.
TEST(DmlPick, ReadsTheEnvironmentAfreshEachTime) {
  std::vector<DxgiAdapterInfo> one{adapter(0, 0x10DE, 1)};
  ::setenv(parakeet::dml::kDeviceIdVar, "7", 1);
  EXPECT_EQ(pick_device_id(one), 7u);
  ::setenv(parakeet::dml::kDeviceIdVar, "\xFF", 1);  // not text: as if unset
  EXPECT_EQ(pick_device_id(one), 0u);
  ::unsetenv(parakeet::dml::kDeviceIdVar);
  EXPECT_EQ(pick_device_id(one), 0u);
}

TEST(DmlAdapters, DisplayFormAndVendors) {
  // Vendor ids print as four lowercase hex digits ("0x0005"), vram in MB, and ", software" is
  // added only for software adapters.
  EXPECT_EQ(parakeet::dml::display({"RTX", 12288, 0, 0x10DE, false}), "adapter 0: RTX (vendor=0x10de, vram=12288 MB)");
  EXPECT_EQ(parakeet::dml::display({"Basic Render", 0, 3, 0x1414, true}),
            "adapter 3: Basic Render (vendor=0x1414, vram=0 MB, software)");
  EXPECT_EQ(parakeet::dml::display({"x", 1, 1, 0x5, false}), "adapter 1: x (vendor=0x0005, vram=1 MB)");
  EXPECT_EQ(parakeet::dml::vendor_name(0x1022), "AMD");
  EXPECT_EQ(parakeet::dml::vendor_name(0x5143), "Qualcomm");
  EXPECT_EQ(parakeet::dml::vendor_name(0x1234), "Unknown");
  // Quotes, backslashes and newlines are escaped and the whole text is wrapped in double quotes.
  EXPECT_EQ(parakeet::dml::debug_quote("a\"b\\c\n"), "\"a\\\"b\\\\c\\n\"");
}

// With nothing to enumerate, a pick on this platform can only come from the override.
TEST(DmlAdapters, LinuxHasNoAdaptersToEnumerate) { EXPECT_TRUE(parakeet::dml::enumerate_adapters().empty()); }

}  // namespace
