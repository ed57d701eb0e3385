#pragma once
// The operating-system text of telemetry events and crash reports: "<os> <arch> (<$OS>)", the
// parentheses empty when the variable "OS" is unset or not valid UTF-8.
#include <optional>
#include <string>

namespace crash_reporter {

// The platform this build runs on ("linux", "windows") and its processor architecture ("x86_64").
inline constexpr const char* kOsName =
#if defined(_WIN32)
    "windows";
#elif defined(__APPLE__)
    "macos";
#else
    "linux";
#endif
inline constexpr const char* kArch =
#if defined(__x86_64__) || defined(_M_X64)
    "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    "aarch64";
#else
    "unknown";
#endif

std::string os_info();
// An environment variable's value when it is set and valid UTF-8.
std::optional<std::string> env_text(const char* name);

}  // namespace crash_reporter
