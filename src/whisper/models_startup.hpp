#pragma once
// Start-up model work: moving model files out of the legacy folder, choosing the model to load,
// and the one set-up step that runs them and starts the preloads.
#include <cstddef>
#include <utility>

#include "shell/shell.hpp"

namespace whisper::models {

struct MigrationCounts {
  std::size_t migrated = 0;
  std::size_t failed = 0;
  bool operator==(const MigrationCounts&) const = default;
};

// Moves (or copies, when a rename fails) every model file of the legacy folder into the models folder.
MigrationCounts migrate_legacy_models();
// Records the persisted model's path, or the first downloaded model of the listing order.
void auto_load_model(const shell::AppHandle& app);
// True when a model file exists directly in the models folder (the legacy folder is not consulted).
bool any_model_downloaded();

// The set-up routine's model step: migration, start-up choice, "model-migration-failed" when files
// failed to move and nothing usable is left, the Whisper preload, and the Parakeet preload when that
// engine is chosen.
void prepare_models_at_startup(const shell::AppHandle& app);

}  // namespace whisper::models
