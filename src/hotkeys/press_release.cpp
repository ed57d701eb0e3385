/*
 * Turns global shortcut events into dictation actions. on_shortcut_event runs on the shortcut
 * thread: a press bumps a counter and spawns on_hotkey_pressed on the worker pool, and a release
 * either marks the pending press or spawns on_hotkey_released. In toggle mode a press starts a
 * recording when idle and runs the guarded pipeline while recording. In push-to-talk a press
 * starts the recording and the release finishes it, with press_decided handing over releases that
 * overtake their press. register_hotkeys and unregister_hotkeys bind and unbind the main hotkey
 * from the settings and its mode hotkeys.
 */
#include "hotkeys/press_release.hpp"

#include <mutex>

#include "audio/capture.hpp"
#include "hotkeys/pipeline_guard.hpp"
#include "hotkeys/registration.hpp"
#include "live/session.hpp"
#include "logging/logger.hpp"
#include "runtime/runtime.hpp"

namespace hotkeys {

namespace {
const logging::Target log{"sayloom_lib::hotkeys"};

// Press and release tasks run unordered on the worker pool. The shortcut thread notes each press
// before its task starts, so a release that arrives while that press is still deciding whether to
// start a recording is handed to it instead of being lost (which left the microphone open).
struct PressOrder {
  std::mutex mutex;
  // Presses noted by the shortcut thread whose task has not yet called press_decided.
  int undecided_presses = 0;
  // Set by a release that arrives while presses are undecided; cleared only when the count returns
  // to zero.
  bool released_while_undecided = false;
};
PressOrder& press_order() {
  static PressOrder o;
  return o;
}

// The press has decided; returns whether a release came in meanwhile.
bool press_decided() {
  auto& o = press_order();
  std::lock_guard lock(o.mutex);
  // Keeps the count from going below zero.
  if (o.undecided_presses > 0) --o.undecided_presses;
  const bool released = o.released_while_undecided;
  // Example: two undecided presses and a release. The first call leaves the count at 1 and returns
  // true with the flag kept; the second brings it to 0, returns true and clears the flag.
  if (o.undecided_presses == 0) o.released_while_undecided = false;
  return released;
}

bool is_push_to_talk(const shell::AppHandle& app) {
  return app.state().settings.with([](const settings::AppSettings& s) { return s.recording_mode == "push_to_talk"; });
}

Result<void> start_dictation(const shell::AppHandle& app, const std::optional<std::string>& mode) {
  // The timestamp is set before the capture starts, so it is set even when starting fails.
  app.state().hotkey_pressed_at.set(std::chrono::steady_clock::now());
  if (auto r = audio::capture::start_recording(app); !r) return r;
  // The mode hotkey's choice applies only to the dictation this press actually started.
  app.state().mode_override.set(mode);
  live::session::start_session(app);
  return {};
}

void spawn_logged(const shell::AppHandle& app, std::function<Result<void>()> task) {
  if (!app.runtime) return;
  app.runtime->spawn([task = std::move(task)] {
    // A failed action is only logged, since the shortcut thread has nobody to return it to.
    if (auto r = task(); !r) log()->error("Pipeline error: {}", r.error().display());
  });
}
}  // namespace

Result<void> on_hotkey_pressed(const shell::AppHandle& app, std::uint32_t id) {
  auto& st = app.state();
  // Maps the shortcut id to its mode name; the main hotkey, not in the map, gives none.
  const auto mode = st.registered_mode_hotkeys.with([id](const std::map<std::uint32_t, std::string>& m) {
    auto it = m.find(id);
    return it == m.end() ? std::optional<std::string>() : std::optional<std::string>(it->second);
  });
  const bool ptt = is_push_to_talk(app);

  if (!ptt) {
    // Toggle mode decides at once, and its releases are ignored by on_hotkey_released anyway.
    press_decided();
    if (!st.voice_enabled.load()) {
      log()->info("Hotkey ignored — voice is disabled");
      return {};
    }
    const auto status = st.get_recording_status();
    // A second press in toggle mode finishes the recording.
    if (status == state::RecordingStatus::Recording) return run_pipeline_guarded(app);
    if (status != state::RecordingStatus::Idle) {
      log()->info("Ignoring hotkey in state: {}", state::name_of(status));
      return {};
    }
    // The status can already be Idle while the previous run is still being processed.
    if (st.pipeline_in_flight.load()) {
      log()->info("Ignoring hotkey press — pipeline in flight");
      return {};
    }
    return start_dictation(app, mode);
  }

  // Every exit calls press_decided exactly once, so the counter stays balanced.
  if (!st.voice_enabled.load() || st.get_recording_status() != state::RecordingStatus::Idle) {
    press_decided();
    return {};
  }
  if (st.pipeline_in_flight.load()) {
    press_decided();
    log()->info("Ignoring hotkey press — pipeline in flight");
    return {};
  }
  auto started = start_dictation(app, mode);
  // Called whether or not the start succeeded, so the press is settled either way.
  const bool released = press_decided();
  // On a failed start, a release that came in meanwhile is consumed with nothing to stop.
  if (!started) return started;
  // The key went up while the recording was still starting: finish it now.
  if (released && st.get_recording_status() == state::RecordingStatus::Recording) return run_pipeline_guarded(app);
  return {};
}

Result<void> on_hotkey_released(const shell::AppHandle& app) {
  // Toggle mode ignores releases.
  if (!is_push_to_talk(app)) return {};
  if (app.state().get_recording_status() != state::RecordingStatus::Recording) return {};
  return run_pipeline_guarded(app);
}

void on_shortcut_event(const shell::AppHandle& app, std::uint32_t id, platform::ShortcutState state) {
  auto& o = press_order();
  if (state == platform::ShortcutState::Pressed) {
    {
      std::lock_guard lock(o.mutex);
      // Counted on this thread before the task is spawned, so a release that follows always sees
      // it.
      ++o.undecided_presses;
    }
    spawn_logged(app, [app, id] { return on_hotkey_pressed(app, id); });
    return;
  }
  {
    std::lock_guard lock(o.mutex);
    // The release is swallowed and no task is spawned; the pending press runs the pipeline.
    if (o.undecided_presses > 0) {
      o.released_while_undecided = true;
      return;  // the press task finishes the recording it starts
    }
  }
  spawn_logged(app, [app] { return on_hotkey_released(app); });
}

Result<void> register_hotkeys(const shell::AppHandle& app) {
  const auto text = app.state().settings.with([](const settings::AppSettings& s) { return s.hotkey; });
  auto shortcut = platform::parse_hotkey(text);
  // A hotkey text that cannot be parsed becomes a hotkey error before anything is registered.
  if (!shortcut) return fail(AppError::hotkey(shortcut.error().debug()));
  if (auto r = platform::global_shortcuts()->register_shortcut(*shortcut); !r) return fail(AppError::hotkey(r.error()));
  register_mode_hotkeys(app);
  return {};
}

Result<void> unregister_hotkeys(const shell::AppHandle& app) {
  const auto text = app.state().settings.with([](const settings::AppSettings& s) { return s.hotkey; });
  auto shortcut = platform::parse_hotkey(text);
  if (!shortcut) return fail(AppError::hotkey(shortcut.error().debug()));
  auto facility = platform::global_shortcuts();
  if (auto r = facility->unregister_shortcut(*shortcut); !r) return fail(AppError::hotkey(r.error()));
  const auto mode_texts = app.state().settings.with([](const settings::AppSettings& s) { return s.mode_hotkeys; });
  // Mode hotkeys that fail to parse or unregister are skipped, so one bad entry does not stop the
  // rest.
  for (const auto& [mode, hotkey] : mode_texts)
    if (auto s = platform::parse_hotkey(hotkey)) (void)facility->unregister_shortcut(*s);
  // Clearing the map makes later presses of those ids map to no mode.
  app.state().registered_mode_hotkeys.set({});
  return {};
}

}  // namespace hotkeys
