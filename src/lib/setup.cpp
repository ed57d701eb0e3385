#include "lib/setup.hpp"

#include "logging/logger.hpp"
#include "settings/settings_file.hpp"
#include "whisper/models_startup.hpp"

namespace lib {

Result<void> setup(const shell::AppHandle& app) {
  auto log = logging::get("sayloom_lib");
  log->info("Setting up Sayloom {}", SAYLOOM_VERSION);
  settings::load_settings(app);
  whisper::models::prepare_models_at_startup(app);
  log->info("Set-up complete");
  return {};
}

}  // namespace lib
