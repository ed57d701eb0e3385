/*
 * Runs fire-and-forget tasks on one asio thread pool, blocking work on a second, and timers on an
 * io_context served by its own thread, with each guarded task or timer callback reporting what it
 * throws through run_guarded. The failure handler is one process-wide slot behind a mutex; with
 * none installed, failures go to an error log line. Members start in declaration order, so the
 * timer thread runs only after its io_context and work guard exist, and shutdown stops the timer
 * thread before joining both pools.
 */
#include "runtime/runtime.hpp"

#include <exception>
#include <mutex>
#include <thread>

#include "logging/logger.hpp"

namespace runtime {

namespace {
std::mutex& handler_mutex() {
  static std::mutex m;
  return m;
}
FailureHandler& handler_slot() {
  static FailureHandler h;
  return h;
}
unsigned default_workers() {
  const unsigned hw = std::thread::hardware_concurrency();
  // hardware_concurrency may report 0 when unknown, so the pool never gets fewer than two workers.
  return hw < 2 ? 2 : hw;
}
}  // namespace

void set_failure_handler(FailureHandler handler) {
  std::lock_guard lock(handler_mutex());
  handler_slot() = std::move(handler);
}

void report_failure(const std::string& message, const std::string& place) {
  FailureHandler h;
  {
    std::lock_guard lock(handler_mutex());
    // The handler is copied out and called after the lock is released, so a handler that calls
    // set_failure_handler does not deadlock.
    h = handler_slot();
  }
  if (h) h(message, place);
  else logging::get("sayloom_lib")->error("[PANIC] {} at {}", message, place);
}

std::string place_of(const std::source_location& loc) {
  return std::string(loc.file_name()) + ":" + std::to_string(loc.line()) + ":" + std::to_string(loc.column());
}

bool run_guarded(const std::function<void()>& fn, const std::string& place) {
  try {
    fn();
    return true;
  } catch (const std::exception& e) {
    report_failure(e.what(), place);
  } catch (...) {
    report_failure("Unknown panic", place);
  }
  return false;
}

// A worker count of 0 means default_workers().
Runtime::Runtime(unsigned workers, unsigned blocking_threads)
    : workers_(workers ? workers : default_workers()),
      blocking_(blocking_threads),
      timer_work_(std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(
          timer_io_.get_executor())),
      timer_thread_([this] { timer_io_.run(); }) {}

Runtime::~Runtime() { shutdown(); }

void Runtime::spawn(std::function<void()> task, std::source_location loc) {
  // The place is computed when the task is spawned, from the caller's source location, not when it
  // runs.
  asio::post(workers_, [task = std::move(task), place = place_of(loc)] { run_guarded(task, place); });
}

std::shared_ptr<asio::steady_timer> Runtime::after(std::chrono::milliseconds delay, std::function<void()> fn,
                                                   std::source_location loc) {
  auto timer = std::make_shared<asio::steady_timer>(timer_io_, delay);
  // Capturing the timer keeps it alive until its handler runs, even if the caller drops the
  // returned pointer.
  timer->async_wait([this, timer, fn = std::move(fn), place = place_of(loc)](const std::error_code& ec) {
    if (ec) return;  // cancelled
    // The callback is posted to the worker pool, so a slow callback never holds up other timers.
    asio::post(workers_, [fn, place] { run_guarded(fn, place); });
  });
  return timer;
}

void Runtime::shutdown() {
  // Once the guard is reset this block is skipped, so a second call (the destructor after an
  // explicit shutdown) only joins the pools.
  if (timer_work_) {
    timer_work_.reset();
    timer_io_.stop();
    if (timer_thread_.joinable()) timer_thread_.join();
  }
  workers_.join();
  blocking_.join();
}

}  // namespace runtime
