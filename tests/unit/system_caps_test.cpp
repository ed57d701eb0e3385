/*
 * Tests the machine-capabilities record: parsing processor and memory text, the one-line
 * fingerprint built from it, and the microphone summary read through a replaceable audio host.
 * fingerprint_changed_in both compares with the fingerprint stored under a root folder and
 * rewrites it, so each call in the compare test depends on what the previous call left in the
 * file. The microphone test installs a fake audio host process-wide and removes it at the end.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/test_app.hpp"
#include "system_caps/system_caps.hpp"

namespace {

using system_caps::SystemCapabilities;
using testing_support::TempDir;
namespace fs = std::filesystem;

// Reads the file as raw bytes, so the comparisons with the fingerprint are exact, line breaks
// included.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream b;
  b << in.rdbuf();
  return b.str();
}

// A record with every field set except whisper_backend. ram_avail_mb is set but does not appear in
// the fingerprint.
SystemCapabilities sample() {
  SystemCapabilities c;
  c.cpu = "AMD Ryzen 7 5800X 8-Core Processor";
  c.cores = 16;
  c.ram_mb = 32000;
  c.ram_avail_mb = 20000;
  c.mic_count = 2;
  c.default_mic = "USB Mic";
  c.recording_mode = "toggle";
  c.gpu_vendor = "AMD";
  return c;
}

TEST(SystemCaps, ReadsProcessorAndMemoryFromProc) {
  // The first model name is used with its padding trimmed. Cores counts the two "processor"
  // entries.
  const std::string cpuinfo =
      "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t:   Intel(R) Xeon(R) CPU @ 2.20GHz  \n\n"
      "processor\t: 1\nmodel name\t: Intel(R) Xeon(R) CPU @ 2.20GHz\n";
  const std::string meminfo = "MemTotal:       16303404 kB\nMemFree:         1000 kB\nMemAvailable:    8151702 kB\n";
  SystemCapabilities c;
  system_caps::fill_from_proc(c, cpuinfo, meminfo);
  EXPECT_EQ(c.cpu, "Intel(R) Xeon(R) CPU @ 2.20GHz");
  EXPECT_EQ(c.cores, 2u);
  // Memory is given in kB: 16303404 × 1024 >> 20 = 15921 MB, truncated; the available line
  // likewise gives 7960.
  EXPECT_EQ(c.ram_mb, 16303404ull * 1024 >> 20);
  EXPECT_EQ(c.ram_avail_mb, 8151702ull * 1024 >> 20);

  SystemCapabilities empty;
  // Empty input is not an error: cpu falls back to "unknown" and cores stays zero.
  system_caps::fill_from_proc(empty, "", "");
  EXPECT_EQ(empty.cpu, "unknown");
  EXPECT_EQ(empty.cores, 0u);
}

TEST(SystemCaps, CollectOnThisMachine) {
  const auto c = system_caps::collect();
  EXPECT_GT(c.cores, 0u);
  EXPECT_GT(c.ram_mb, 0u);
  // collect() fills only machine facts. The backend and recording mode are left unset.
  EXPECT_FALSE(c.whisper_backend.has_value());
  EXPECT_FALSE(c.recording_mode.has_value());
}

TEST(SystemCaps, FingerprintText) {
  EXPECT_EQ(system_caps::fingerprint(sample()),
            "cpu=AMD Ryzen 7 5800X 8-Core Processor (16 cores), ram_mb=32000, mic_count=2, default_mic=USB Mic, "
            "whisper_backend=not_initialised, recording_mode=toggle, gpu_vendor=AMD");
  // Unset fields print placeholder words, so an empty record still yields every key in the same
  // order.
  EXPECT_EQ(system_caps::fingerprint(SystemCapabilities{}),
            "cpu=unknown (0 cores), ram_mb=0, mic_count=0, default_mic=none, whisper_backend=not_initialised, "
            "recording_mode=unknown, gpu_vendor=unknown");
}

TEST(SystemCaps, FingerprintCompareAndRewrite) {
  TempDir root;
  const fs::path file = root.path() / "com.sayloom.app" / "system_caps_last";
  const auto base = sample();
  // With no stored file the answer is "changed", the fingerprint is written without a line break,
  // and no ".tmp" file is left beside it.
  EXPECT_TRUE(system_caps::fingerprint_changed_in(base, root.path())) << "first start";
  EXPECT_EQ(slurp(file), system_caps::fingerprint(base));
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
  const auto before = fs::last_write_time(file);
  // An equal fingerprint answers false and leaves the file untouched, which the unchanged write
  // time shows.
  EXPECT_FALSE(system_caps::fingerprint_changed_in(base, root.path())) << "same machine";
  EXPECT_EQ(fs::last_write_time(file), before);

  auto avail = base;
  avail.ram_avail_mb = 1;
  EXPECT_FALSE(system_caps::fingerprint_changed_in(avail, root.path())) << "available memory is not compared";

  // Each field alone counts as a change: the call answers true and stores the new text. The
  // following call with base answers true again and restores base for the next row.
  std::vector<std::pair<const char*, void (*)(SystemCapabilities&)>> changes = {
      {"ram", [](SystemCapabilities& c) { c.ram_mb += 1; }},
      {"mics", [](SystemCapabilities& c) { c.mic_count = 3; }},
      {"default mic", [](SystemCapabilities& c) { c.default_mic = "Headset"; }},
      {"vendor", [](SystemCapabilities& c) { c.gpu_vendor = std::nullopt; }},
      {"recording mode", [](SystemCapabilities& c) { c.recording_mode = "push_to_talk"; }},
  };
  for (const auto& [name, change] : changes) {
    auto c = base;
    change(c);
    EXPECT_TRUE(system_caps::fingerprint_changed_in(c, root.path())) << name;
    EXPECT_EQ(slurp(file), system_caps::fingerprint(c)) << name;
    EXPECT_TRUE(system_caps::fingerprint_changed_in(base, root.path()));
  }

  // The comparison is byte-exact, so a stored copy ending in a line break counts as different and
  // is rewritten without it.
  std::ofstream(file, std::ios::binary) << system_caps::fingerprint(base) << "\n";
  EXPECT_TRUE(system_caps::fingerprint_changed_in(base, root.path())) << "a trailing line break differs";
  EXPECT_EQ(slurp(file), system_caps::fingerprint(base));
}

// A file sits where the app folder should be, so nothing can be stored. Every call then answers
// changed, as does a call with no root.
TEST(SystemCaps, UnstorableFingerprintAnswersChangedEveryTime) {
  TempDir root;
  std::ofstream(root.path() / "com.sayloom.app") << "a file where the folder should be";
  EXPECT_TRUE(system_caps::fingerprint_changed_in(sample(), root.path()));
  EXPECT_TRUE(system_caps::fingerprint_changed_in(sample(), root.path()));
  EXPECT_TRUE(system_caps::fingerprint_changed_in(sample(), std::nullopt));
}

}  // namespace

#include "platform/fake_audio_input.hpp"
#include "system_caps/input_devices.hpp"

namespace {

TEST(SystemCapsMicrophones, CountsRecordableDevicesAndNamesTheDefault) {
  auto host = std::make_shared<platform::FakeAudioHost>();
  platform::set_audio_host(host);
  host->add_device({"Built-in"});
  auto usb = host->add_device({"USB Mic"});
  // The device added with no second value ("No config") is left out of the count, so three devices
  // count as two.
  host->add_device({"No config", std::nullopt});
  host->set_default(usb);
  auto s = system_caps::input_device_summary();
  EXPECT_EQ(s.count, 2u);
  EXPECT_EQ(s.default_name, "USB Mic");

  // A default device whose name cannot be read yields no default name at all.
  auto nameless = host->add_device({std::nullopt});
  host->set_default(nameless);
  EXPECT_FALSE(system_caps::input_device_summary().default_name.has_value()) << "a name that cannot be read";
  host->set_default(nullptr);
  // When listing fails, the summary falls back to zero devices and no default instead of an error.
  host->fail_listing("no sound server");
  s = system_caps::input_device_summary();
  EXPECT_EQ(s.count, 0u);
  EXPECT_FALSE(s.default_name.has_value());
  platform::set_audio_host(nullptr);
}

}  // namespace
