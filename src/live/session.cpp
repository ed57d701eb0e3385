#include "live/session.hpp"

#include "logging/logger.hpp"

namespace live::session {

// Live typing is not part of this build yet: no session ever starts, so none is stored to stop.
void start_session(const shell::AppHandle&) {}

std::optional<LiveOutcome> stop_session(const shell::AppHandle& app) {
  auto stop = app.state().live_session_stop.take();
  auto task = app.state().live_session_task.take();
  if (!stop) return std::nullopt;
  stop->store(true);
  logging::get("sayloom_lib::live::session")->info("[Live] session stopped");
  if (!task) return std::nullopt;
  try {
    task->get();
  } catch (...) {
    // A failed session's error is dropped; the pipeline goes on without its outcome.
  }
  return std::nullopt;
}

}  // namespace live::session
