#pragma once
// The asynchronous runtime: a multi-threaded task pool, a separate pool for blocking work
// (model loading, inference) and timers. Every task runs behind a boundary that catches what
// it throws and hands it to the failure handler (the crash hook), so no task ends the process.
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <source_location>
#include <string>
#include <type_traits>

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>

namespace runtime {

// Receives a failure that escaped a task: its message and the place it was started from.
using FailureHandler = std::function<void(const std::string& message, const std::string& place)>;
void set_failure_handler(FailureHandler handler);
// Reports a failure caught at a thread or task boundary to the installed handler.
void report_failure(const std::string& message, const std::string& place);
std::string place_of(const std::source_location& loc);

// Runs fn, catching every exception and reporting it; returns false when fn threw.
bool run_guarded(const std::function<void()>& fn, const std::string& place);

class Runtime {
public:
  explicit Runtime(unsigned workers = 0, unsigned blocking_threads = 8);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Fire-and-forget task on the worker pool.
  void spawn(std::function<void()> task, std::source_location loc = std::source_location::current());

  // A task on the worker pool whose result (or exception) arrives through the future.
  template <typename F>
  auto spawn_with_result(F fn) -> std::future<std::invoke_result_t<F>> {
    return submit(workers_, std::move(fn));
  }

  // Work that blocks (model loads, inference, file hashing) goes to its own pool so it never
  // starves the worker pool.
  template <typename F>
  auto spawn_blocking(F fn) -> std::future<std::invoke_result_t<F>> {
    return submit(blocking_, std::move(fn));
  }

  // Runs fn on a worker after the delay. The returned timer can be cancelled.
  std::shared_ptr<asio::steady_timer> after(std::chrono::milliseconds delay, std::function<void()> fn,
                                            std::source_location loc = std::source_location::current());

  // Waits until queued work has drained; used by tests and at shutdown.
  void shutdown();

private:
  template <typename F>
  static auto submit(asio::thread_pool& pool, F fn) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
    auto fut = task->get_future();
    asio::post(pool, [task] { (*task)(); });
    return fut;
  }

  asio::thread_pool workers_;
  asio::thread_pool blocking_;
  asio::io_context timer_io_;
  std::unique_ptr<asio::executor_work_guard<asio::io_context::executor_type>> timer_work_;
  std::thread timer_thread_;
};

}  // namespace runtime
