#pragma once
// A shell without windows: an event loop on the calling thread that ends on exit() or on
// SIGINT/SIGTERM, events delivered to an optional sink. Used by the tests and by display-less runs.
#include <asio/io_context.hpp>
#include <functional>
#include <mutex>

#include "shell/shell.hpp"

namespace shell {

using EventSink = std::function<void(const std::string& event, const nlohmann::ordered_json& payload)>;

class HeadlessShell : public Shell {
public:
  explicit HeadlessShell(runtime::Runtime& rt, EventSink sink = nullptr, bool stop_on_signals = true);

  Result<void> run(ShellBuilder builder, std::shared_ptr<const AppContext> context) override;
  void emit(const std::string& event, const nlohmann::ordered_json& payload) override;
  void post_to_main(std::function<void()> fn) override;
  void exit(int status) override;
  AppHandle handle() override;
  void deliver_menu_event(const std::string& menu_id) override;

  // Without running a loop: installs the managed state so handle() works (unit tests).
  void manage(state::SharedAppState st);
  int exit_status() const { return exit_status_; }
  const ShellBuilder& builder() const { return builder_; }
  // Runs queued main-thread work without a loop (unit tests that never call run()).
  void drain_main();

private:
  runtime::Runtime& runtime_;
  EventSink sink_;
  bool stop_on_signals_;
  asio::io_context io_;
  ShellBuilder builder_;
  state::SharedAppState state_;
  std::mutex emit_mutex_;
  int exit_status_ = 0;
};

}  // namespace shell
