#pragma once
// The process-wide hook for unrecoverable failures: exceptions caught at thread and task boundaries
// (the runtime's failure handler), std::terminate, and fatal signals. It logs "[PANIC] {} at {}"
// and sends a crash report of type "panic" (a blocking request of at most 5 s). It never touches
// the application state, so it cannot wait on a lock the failing thread holds.
#include <string>

namespace crash_reporter {

// Installs all three; safe to call again (in a forked child it restarts the signal reporter).
void install_panic_hook();
// Logs the failure and sends its report, with the calling thread's stack.
void panic_hook(const std::string& message, const std::string& place);
// The same with a stack trace captured earlier.
void report_panic(const std::string& message, const std::string& place, const std::string& stack_trace);

// The fatal-signal part of the hook (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT).
void install_fatal_signal_handlers();
// Set once a failure that will end the process has been reported, so the SIGABRT that follows
// std::terminate is not reported a second time.
void mark_fatal_failure_reported();

}  // namespace crash_reporter
