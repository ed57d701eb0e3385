/*
 * Finds the direct children of this process whose command name begins with the web process name.
 * It reads /proc/<pid>/stat for each numeric /proc entry and returns the matching pids sorted. A
 * process that exits before its stat line can be read is skipped.
 */
#pragma once
// The web processes this process has started (WebKit names them "WebKitWebProcess"; the kernel
// keeps 15 characters of it).
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

inline std::vector<pid_t> own_web_processes() {
  std::vector<pid_t> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // rfind, because the name between the parentheses may itself contain ')'.
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == getpid() && line.compare(open + 1, 15, "WebKitWebProces") == 0) out.push_back(std::stoi(name));
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace testing_support
