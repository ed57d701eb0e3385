/*
 * Joins the three failure paths into one report. The runtime's failure handler and the terminate
 * handler both lead to panic_hook, while fatal signals reach report_panic with frames captured
 * earlier. report_panic reads the token and the GPU setting directly, builds a CrashContext and a
 * CrashReport, and sends them with a blocking request.
 */
#include "crash_reporter/panic_hook.hpp"

#include <cstdlib>
#include <exception>

#include "crash_reporter/crash_report.hpp"
#include "crash_reporter/os_info.hpp"
#include "crash_reporter/stack_trace.hpp"
#include "keyring/keyring.hpp"
#include "logging/logger.hpp"
#include "runtime/runtime.hpp"
#include "telemetry/reporting_version.hpp"

namespace crash_reporter {

namespace {
[[noreturn]] void on_terminate() {
  std::string message = "Unknown panic";
  // The exception's text is used when it is a std::exception, a std::string or a C string; any
  // other type keeps "Unknown panic".
  if (auto e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      message = ex.what();
    } catch (const std::string& s) {
      message = s;
    } catch (const char* s) {
      message = s;
    } catch (...) {
    }
  }
  // Marked before reporting so that the SIGABRT raised by std::abort below is not reported a
  // second time by the signal handler.
  mark_fatal_failure_reported();
  panic_hook(message, "std::terminate");
  std::abort();
}
}  // namespace

void report_panic(const std::string& message, const std::string& place, const std::string& stack_trace) {
  logging::get("sayloom_lib")->error("[PANIC] {} at {}", message, place);
  const auto token = keyring::keyring_get("user_token");
  const bool use_gpu = read_use_gpu();
  CrashContext ctx;
  ctx.use_gpu = use_gpu;
  ctx.system_info = system_info();
  CrashReport report;
  report.app_version = telemetry::kReportingVersion;
  report.os_info = os_info();
  report.gpu_enabled = use_gpu;
  report.error_type = "panic";
  report.error_message = message + " at " + place;
  report.stack_trace = stack_trace;
  report.context_json = ctx.to_json_text();
  send_panic_report(report, token);
}

void panic_hook(const std::string& message, const std::string& place) {
  report_panic(message, place, capture_stack_trace());
}

void install_panic_hook() {
  runtime::set_failure_handler(panic_hook);
  std::set_terminate(on_terminate);
  install_fatal_signal_handlers();
}

}  // namespace crash_reporter
