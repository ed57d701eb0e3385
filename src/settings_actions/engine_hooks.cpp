/*
 * A function-local static table, built once from default_engine_hooks on the first call.
 */
#include "settings_actions/engine_hooks.hpp"

namespace settings {

EngineHooks& engine_hooks() {
  static EngineHooks hooks = default_engine_hooks();
  return hooks;
}

}  // namespace settings
