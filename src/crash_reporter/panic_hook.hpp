#pragma once
// The process-wide hook for unrecoverable failures: std::terminate, exceptions caught at thread and
// task boundaries, and fatal signals. It logs "[PANIC] {} at {}" and sends a crash report.
#include <string>

namespace crash_reporter {

void install_panic_hook();
// Logs the failure and sends a crash report of type "panic" (a blocking request of at most 5 s).
void panic_hook(const std::string& message, const std::string& place);

}  // namespace crash_reporter
