// Stand-in until the Parakeet engine's preload lands: logs that it is skipped. Replace this file
// with the real preload (its header is models_preload.hpp).
#include "logging/logger.hpp"
#include "parakeet/models_preload.hpp"

namespace parakeet::models {

void preload_engine(const shell::AppHandle&) {
  logging::get("sayloom_lib::parakeet::models")->info("[Parakeet][Preload] Engine not built in, skipping");
}

}  // namespace parakeet::models
