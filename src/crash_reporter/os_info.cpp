/*
 * Builds the reports' OS text from build-time constants and the OS environment variable.
 */
#include "crash_reporter/os_info.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "core/utf8.hpp"

namespace crash_reporter {

std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  // An unset or non-UTF-8 value counts as absent.
  if (!v || !utf8::is_valid(v)) return std::nullopt;
  return std::string(v);
}

std::string os_info() { return fmt::format("{} {} ({})", kOsName, kArch, env_text("OS").value_or("")); }

}  // namespace crash_reporter
