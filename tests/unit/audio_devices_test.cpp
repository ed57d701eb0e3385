/*
 * Checks that audio::get_audio_devices turns the devices reported by a fake audio host into the
 * JSON list the page receives. The list keeps the library's order, and each entry is marked
 * default by comparing its name with the default device's name. A parameterised suite runs a table
 * of device names and default indexes. Two plain tests cover a failed listing and the key order of
 * a single record. Each test installs its host through platform::set_audio_host and clears it
 * afterwards, so later tests start with no host.
 */
#include <gtest/gtest.h>

#include "audio/devices.hpp"
#include "platform/fake_audio_input.hpp"

namespace {

// One table row holds the case name, the device names (nullopt for a device whose name can't be
// read), the index of the default device and the expected JSON.
struct DeviceRow {
  const char* what;
  std::vector<std::optional<std::string>> names;  // in the library's order
  int default_index;                              // -1: no default device
  nlohmann::ordered_json want;  // as the page receives it
};

class AudioDeviceList : public ::testing::TestWithParam<DeviceRow> {
protected:
  void TearDown() override { platform::set_audio_host(nullptr); }
};

}  // namespace

// "same_name_twice" shows that the default is matched by name: index 0 is the default, yet both
// "Mic" entries read true. "unreadable_name" shows that a device without a readable name is
// dropped from the list altogether.
TEST_P(AudioDeviceList, MarksTheDefaultByName) {
  const auto& row = GetParam();
  auto host = std::make_shared<platform::FakeAudioHost>();
  std::vector<std::shared_ptr<platform::FakeInputDevice>> devices;
  for (const auto& n : row.names) devices.push_back(host->add_device({n}));
  if (row.default_index >= 0) host->set_default(devices[row.default_index]);
  platform::set_audio_host(host);
  auto list = audio::get_audio_devices();
  ASSERT_TRUE(list) << list.error().display();
  EXPECT_EQ(nlohmann::ordered_json(*list), row.want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AudioDeviceList,
    ::testing::Values(
        DeviceRow{"none", {}, -1, nlohmann::ordered_json::array()},
        DeviceRow{"unsorted",
                  {"Zeta mic", "Alpha mic"},
                  1,
                  {{{"name", "Zeta mic"}, {"is_default", false}}, {{"name", "Alpha mic"}, {"is_default", true}}}},
        DeviceRow{"no_default", {"A", "B"}, -1, {{{"name", "A"}, {"is_default", false}}, {{"name", "B"}, {"is_default", false}}}},
        DeviceRow{"same_name_twice", {"Mic", "Mic", "Other"}, 0,
                  {{{"name", "Mic"}, {"is_default", true}},
                   {{"name", "Mic"}, {"is_default", true}},
                   {{"name", "Other"}, {"is_default", false}}}},
        DeviceRow{"unreadable_name", {std::nullopt, "Mic"}, 1, {{{"name", "Mic"}, {"is_default", true}}}},
        DeviceRow{"unreadable_default", {std::nullopt, ""}, 0, {{{"name", ""}, {"is_default", true}}}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(AudioDeviceListing, FailureCarriesTheLibraryText) {
  auto host = std::make_shared<platform::FakeAudioHost>();
  host->fail_listing("Connection refused");
  platform::set_audio_host(host);
  auto list = audio::get_audio_devices();
  // The host is cleared before asserting because this test has no TearDown, and a failed ASSERT
  // would otherwise leave the failing host installed.
  platform::set_audio_host(nullptr);
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().display(), "Audio error: Connection refused");
}

// ordered_json keeps insertion order, so the dump shows the record's own field order, name before
// is_default.
TEST(AudioDeviceListing, RecordKeepsNameBeforeIsDefault) {
  nlohmann::ordered_json j = audio::AudioDevice{"Mic", true};
  EXPECT_EQ(j.dump(), R"({"name":"Mic","is_default":true})");
}
