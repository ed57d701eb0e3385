#pragma once
// Background preload of the Parakeet engine; the start-up routine calls it when that engine is chosen.
#include "shell/shell.hpp"

namespace parakeet::models {

// Starts the preload when the model is downloaded and no engine is cached; returns at once.
void preload_engine(const shell::AppHandle& app);

}  // namespace parakeet::models
