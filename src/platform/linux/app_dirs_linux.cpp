/*
 * Finds the per-user data and configuration folders by the XDG rules, and the folder of the
 * running executable. A variable is used only when it is set to an absolute path; otherwise the
 * folder is derived from HOME, and there is no root when HOME is unset or empty.
 */
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "platform/app_dirs.hpp"

namespace platform {

namespace {
std::optional<std::filesystem::path> xdg_root(const char* var, const char* home_suffix) {
  // A relative or empty value is ignored, as XDG requires, and HOME decides instead.
  if (const char* v = std::getenv(var); v && *v && v[0] == '/') return std::filesystem::path(v);
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::nullopt;
  return std::filesystem::path(home) / home_suffix;
}
}  // namespace

std::optional<std::filesystem::path> local_data_root() { return xdg_root("XDG_DATA_HOME", ".local/share"); }
std::optional<std::filesystem::path> roaming_data_root() { return xdg_root("XDG_CONFIG_HOME", ".config"); }

std::filesystem::path resource_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // The executable's link can be unreadable; the working directory is then the fallback, and it is
  // empty when that query also fails.
  if (ec) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

}  // namespace platform
