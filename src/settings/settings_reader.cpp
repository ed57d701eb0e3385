#include "settings/app_settings.hpp"

namespace settings {

// Placeholder until the strict reader lands: refuses everything, so the defaults stay.
std::expected<AppSettings, std::string> AppSettings::deserialize(std::string_view) {
  return std::unexpected(std::string("settings reader not built yet"));
}

}  // namespace settings
