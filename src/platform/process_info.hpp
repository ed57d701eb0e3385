#pragma once
// Facts about a process: its executable, its start time (to catch a recycled id) and whether it runs
// with more rights than we do.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform {

enum class Elevation { Elevated, NotElevated, Undetermined };

std::optional<std::filesystem::path> process_executable(std::uint32_t pid);
// Start time in clock ticks since boot; absent when the process does not exist.
std::optional<std::uint64_t> process_start_time(std::uint32_t pid);
// A process counts as elevated when it runs as root or as another user than ours.
Elevation process_elevation(std::uint32_t pid);
// Our own process: elevated when running as root.
Elevation self_elevation();

}  // namespace platform
