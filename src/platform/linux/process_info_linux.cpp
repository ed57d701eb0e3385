#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/process_info.hpp"

namespace platform {

std::optional<std::filesystem::path> process_executable(std::uint32_t pid) {
  if (pid == 0) return std::nullopt;
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  if (ec) return std::nullopt;
  return p;
}

std::optional<std::uint64_t> process_start_time(std::uint32_t pid) {
  if (pid == 0) return std::nullopt;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  // The command name (field 2) may hold spaces and parentheses: fields resume after the last ')'.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  // Field 3 is the state; the start time is field 22.
  for (int i = 3; i < 22; ++i)
    if (!(rest >> field)) return std::nullopt;
  std::uint64_t start = 0;
  if (!(rest >> start)) return std::nullopt;
  return start;
}

Elevation process_elevation(std::uint32_t pid) {
  struct stat st {};
  if (pid == 0 || ::stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0) return Elevation::Undetermined;
  // /proc/PID belongs to the process's effective user.
  if (st.st_uid == 0) return Elevation::Elevated;
  return st.st_uid == ::geteuid() ? Elevation::NotElevated : Elevation::Elevated;
}

Elevation self_elevation() { return ::geteuid() == 0 ? Elevation::Elevated : Elevation::NotElevated; }

}  // namespace platform
