/*
 * Checks helpers that describe a crash: reading use_gpu straight from settings.json, spotting
 * network model paths, and writing crash records as JSON with nulls in field order. It also covers
 * gathering system info as JSON with sorted keys and reading memory figures from meminfo text.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "crash_reporter/crash_report.hpp"
#include "platform/memory_status.hpp"
#include "support/test_app.hpp"

using testing_support::TestApp;

// GPU use is turned off only by a boolean use_gpu at the top of an object that parses. A missing
// file, a string value, an array, a truncated file or an unreadable byte all leave the default,
// true.
TEST(CrashReporter, ReadUseGpuFromTheFileAlone) {
  struct Case {
    const char* file;  // nullptr: no file
    bool expected;
  } cases[] = {
      {nullptr, true},
      {R"({"use_gpu":false})", false},
      {R"({"use_gpu":true,"hotkey":"x"})", true},
      {R"({"use_gpu":"false"})", true},
      {R"({"selected_model":"Tiny"})", true},
      {R"([{"use_gpu":false}])", true},
      {R"({"use_gpu":false)", true},
      {"{\"use_gpu\":false,\"x\":\"\xff\"}", true},
      // The strict reader would refuse this file; the crash reporter only needs the key.
      {R"({"use_gpu":false,"gpu_crash_count":-1})", false},
  };
  for (const auto& c : cases) {
    TestApp app;
    if (c.file) {
      std::filesystem::create_directories(app.data_dir());
      std::ofstream(app.data_dir() / "settings.json", std::ios::binary) << c.file;
    }
    EXPECT_EQ(crash_reporter::read_use_gpu(), c.expected) << (c.file ? c.file : "(none)");
  }
}

// Only a path starting with two backslashes or two forward slashes counts as a network path. A
// mixed "\/" pair does not.
TEST(CrashReporter, NetworkPaths) {
  struct Case {
    const char* path;
    bool network;
  } cases[] = {{"\\\\server\\share\\m.bin", true}, {"//server/share/m.bin", true}, {"C:\\models\\m.bin", false},
               {"\\models", false},                {"", false},                    {"\\/x", false},
               {"/home/u/m.bin", false}};
  for (const auto& c : cases) EXPECT_EQ(crash_reporter::is_network_path(c.path), c.network) << c.path;
}

// Fields are written in declaration order. Unset optionals and non-finite doubles are written as
// null, and the largest uint64 value is written in full.
TEST(CrashReporter, RecordsKeepDeclarationOrderWithNulls) {
  crash_reporter::CrashContext ctx;
  ctx.audio_duration_s = std::numeric_limits<double>::infinity();
  ctx.use_gpu = false;
  ctx.sample_count = 18446744073709551615ull;
  EXPECT_EQ(ctx.to_json_text(),
            R"({"model_name":null,"audio_duration_s":null,"pipeline_step":null,"use_gpu":false,)"
            R"("sample_count":18446744073709551615,"system_info":null,"model_file_size_bytes":null,)"
            R"("is_network_path":null,"engine_was_cached":null,"gpu_auto_disabled":null})");
  ctx.audio_duration_s = 2.5;
  EXPECT_NE(ctx.to_json_text().find(R"("audio_duration_s":2.5,)"), std::string::npos);

  // context_json is a string field, so the JSON inside it is escaped one more time in the output.
  crash_reporter::CrashReport r{"0.6.6", "linux x86_64 ()", true, std::nullopt, "panic", "boom at a.cpp:1:2",
                                std::nullopt, R"({"a":"\"q\""})"};
  EXPECT_EQ(r.to_json_text(),
            R"j({"app_version":"0.6.6","os_info":"linux x86_64 ()","gpu_enabled":true,"gpu_backend":null,)j"
            R"j("error_type":"panic","error_message":"boom at a.cpp:1:2","stack_trace":null,"context_json":"{\"a\":\"\\\"q\\\"\"}"})j");
}

// Keys that come from these environment variables appear only when the variables are set. arch,
// the core count and the memory figures come from the system and are always present.
TEST(CrashReporter, SystemInfoKeysAscendingEachOnlyWhenKnown) {
  const char* vars[] = {"OS", "PROCESSOR_ARCHITECTURE", "PROCESSOR_IDENTIFIER", "NUMBER_OF_PROCESSORS"};
  for (const char* v : vars) ::unsetenv(v);
  auto bare = nlohmann::json::parse(crash_reporter::system_info());
  EXPECT_EQ(bare.at("arch"), "x86_64");
  for (const char* k : {"os", "processor_arch", "processor_id", "env_processor_count"}) EXPECT_FALSE(bare.contains(k)) << k;
  EXPECT_GT(bare.at("cpu_logical_cores").get<unsigned>(), 0u);
  EXPECT_GT(bare.at("total_physical_mb").get<std::uint64_t>(), 0u);
  EXPECT_LE(bare.at("available_physical_mb").get<std::uint64_t>(), bare.at("total_physical_mb").get<std::uint64_t>());

  ::setenv("OS", "Windows_NT", 1);
  ::setenv("PROCESSOR_ARCHITECTURE", "AMD64", 1);
  ::setenv("PROCESSOR_IDENTIFIER", "Intel64 Family 6", 1);
  ::setenv("NUMBER_OF_PROCESSORS", "8", 1);
  const std::string text = crash_reporter::system_info();
  // The variables are unset right away so they do not reach other tests.
  for (const char* v : vars) ::unsetenv(v);
  const auto j = nlohmann::json::parse(text);
  EXPECT_EQ(j.at("os"), "Windows_NT");
  EXPECT_EQ(j.at("env_processor_count"), "8");
  // Ascending byte order of the keys in the text itself, "arch" first and "total_virtual_mb" last.
  std::vector<std::size_t> at;
  for (const char* k : {"\"arch\"", "\"available_physical_mb\"", "\"cpu_logical_cores\"", "\"env_processor_count\"",
                        "\"memory_load_percent\"", "\"os\"", "\"processor_arch\"", "\"processor_id\"",
                        "\"total_physical_mb\"", "\"total_virtual_mb\""})
    at.push_back(text.find(k));
  for (std::size_t i = 0; i < at.size(); ++i) ASSERT_NE(at[i], std::string::npos) << i << " " << text;
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << text;
  EXPECT_EQ(text.front(), '{');
  // "arch" at offset 1 means it is the first key, with no whitespace after the brace.
  EXPECT_EQ(text.find("\"arch\""), 1u);
}

// Sizes in kB are multiplied by 1024. The load is the used share of the total: (16384000 −
// 4096000) / 16384000 = 75 %. MemFree is ignored, and without MemAvailable no status is returned.
TEST(CrashReporter, MemoryStatusFromMeminfo) {
  auto m = platform::memory_status_from_meminfo("MemTotal:       16384000 kB\nMemFree: 1 kB\nMemAvailable:    4096000 kB\n");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->total_physical_bytes, 16384000ull * 1024);
  EXPECT_EQ(m->available_physical_bytes, 4096000ull * 1024);
  EXPECT_EQ(m->load_percent, 75u);
  EXPECT_FALSE(platform::memory_status_from_meminfo("MemTotal: 10 kB\n"));
}
