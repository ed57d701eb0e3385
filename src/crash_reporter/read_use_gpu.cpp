/*
 * Reads use_gpu from settings.json under the local data root. It falls back to true when there is
 * no root, no file, a read error, invalid UTF-8, JSON that is not an object, or a missing or
 * non-boolean key.
 */
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/utf8.hpp"
#include "crash_reporter/crash_report.hpp"
#include "platform/app_dirs.hpp"

namespace crash_reporter {

bool read_use_gpu() {
  const auto root = platform::local_data_root();
  if (!root) return true;
  std::ifstream in(*root / platform::kAppIdentifier / "settings.json", std::ios::binary);
  if (!in) return true;
  std::stringstream buf;
  buf << in.rdbuf();
  const std::string text = buf.str();
  if (in.bad() || !utf8::is_valid(text)) return true;
  // With exceptions off, a parse error yields a discarded value, which is_object rejects.
  const auto j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return true;
  const auto it = j.find("use_gpu");
  return it != j.end() && it->is_boolean() ? it->get<bool>() : true;
}

}  // namespace crash_reporter
