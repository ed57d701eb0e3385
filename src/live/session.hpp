#pragma once
// Live typing: a running hypothesis typed into the target while the user speaks. The pipeline
// stops the session before it stops the recording and reconciles with what was typed.
#include <optional>
#include <string>

#include "shell/shell.hpp"

namespace live {

struct LiveOutcome {
  std::string typed_text;  // what live typing typed into the target; empty when nothing
  bool injected = false;   // a keystroke batch was accepted in full
};

namespace session {
// Starts a session when live typing applies to this recording; decides that itself.
void start_session(const shell::AppHandle& app);
// Raises the stop flag, awaits the task and returns its outcome; nothing when no session ran.
std::optional<LiveOutcome> stop_session(const shell::AppHandle& app);
}  // namespace session

}  // namespace live
