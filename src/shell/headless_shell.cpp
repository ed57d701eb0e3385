/*
 * Runs a window-less shell on an asio io_context driven by the thread that calls run(). run posts
 * the builder's setup callback into the loop, then blocks until exit() or a failed setup stops the
 * context; work from post_to_main and menu events runs on that same thread. Unit tests can skip
 * run() and use manage() and drain_main() instead.
 */
#include "shell/headless_shell.hpp"

#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/signal_set.hpp>
#include <csignal>

#include "logging/logger.hpp"
#include "runtime/runtime.hpp"

namespace shell {

HeadlessShell::HeadlessShell(runtime::Runtime& rt, EventSink sink, bool stop_on_signals)
    : runtime_(rt), sink_(std::move(sink)), stop_on_signals_(stop_on_signals) {}

void HeadlessShell::manage(state::SharedAppState st) { state_ = std::move(st); }

AppHandle HeadlessShell::handle() { return AppHandle{state_, this, &runtime_}; }

Result<void> HeadlessShell::run(ShellBuilder builder, std::shared_ptr<const AppContext> context) {
  builder_ = std::move(builder);
  state_ = builder_.managed_state;
  auto log = logging::get("sayloom_lib::shell");
  // Without the work guard run() would return as soon as the queue empties instead of waiting for
  // exit().
  auto work = asio::make_work_guard(io_);
  asio::signal_set signals(io_);
  if (stop_on_signals_) {
    signals.add(SIGINT);
    signals.add(SIGTERM);
    // An aborted wait (ec set) is ignored; a delivered signal ends the loop with status 0.
    signals.async_wait([this, log](const std::error_code& ec, int sig) {
      if (ec) return;
      log->info("Received signal {}, shutting down", sig);
      exit(0);
    });
  }
  Result<void> setup_result;
  // Setup runs inside the loop so it can post work and use handle(); setup_result is captured by
  // reference, valid because run() returns only after the loop stops. With no setup it stays a
  // success.
  asio::post(io_, [this, &setup_result, log] {
    if (!builder_.setup) return;
    setup_result = builder_.setup(handle());
    if (!setup_result) {
      log->error("Set-up failed: {}", setup_result.error().display());
      io_.stop();
    }
  });
  io_.run();
  // Resets the stopped context so later posts and drain_main() can run it again.
  io_.restart();
  return setup_result;
}

void HeadlessShell::emit(const std::string& event, const nlohmann::ordered_json& payload) {
  // Serialises sink calls so two threads never deliver events at once.
  std::lock_guard lock(emit_mutex_);
  if (sink_) sink_(event, payload);
}

void HeadlessShell::post_to_main(std::function<void()> fn) {
  asio::post(io_, [fn = std::move(fn)] { runtime::run_guarded(fn, "main thread"); });
}

void HeadlessShell::exit(int status) {
  exit_status_ = status;
  io_.stop();
}

void HeadlessShell::deliver_menu_event(const std::string& menu_id) {
  post_to_main([this, menu_id] {
    for (const auto& listener : builder_.menu_listeners) listener(handle(), menu_id);
  });
}

void HeadlessShell::drain_main() {
  // A context stopped by exit() would return from poll at once without this restart.
  io_.restart();
  io_.poll();
}

}  // namespace shell
