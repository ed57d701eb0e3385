#include "crash_reporter/panic_hook.hpp"

#include <exception>

#include "logging/logger.hpp"
#include "runtime/runtime.hpp"

namespace crash_reporter {

void panic_hook(const std::string& message, const std::string& place) {
  logging::get("sayloom_lib")->error("[PANIC] {} at {}", message, place);
}

void install_panic_hook() {
  runtime::set_failure_handler(panic_hook);
}

}  // namespace crash_reporter
