#pragma once
// Live typing: a running hypothesis typed into the target while the user speaks. Every tick
// decodes all audio of the recording so far with the cached Whisper engine, stabilises it with the
// committer and types the difference. The pipeline stops the session before it stops the recording
// and reconciles the target with what was typed.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "audio/resample.hpp"
#include "core/app_error.hpp"
#include "live/committer.hpp"
#include "live/outcome.hpp"
#include "shell/shell.hpp"

namespace whisper::engine {
class WhisperEngine;
}

namespace live {

namespace session {

using EnginePtr = std::shared_ptr<whisper::engine::WhisperEngine>;

// Everything a session calls outside itself; tests script the decoder and the desktop.
struct SessionServices {
  // The running hypothesis of the audio so far; called on the blocking pool.
  std::function<Result<std::string>(const whisper::engine::WhisperEngine&, std::span<const float>,
                                    const std::string& language)>
      transcribe;
  std::function<bool()> modifier_held;
  std::function<bool(const shell::AppHandle&)> target_is_foreground;
  std::function<Result<void>(std::size_t backspaces, const std::string& text)> type_keys;
  std::function<std::optional<std::string>(const shell::AppHandle&)> target_elevation;
  std::chrono::milliseconds tick_period{700};
};
const SessionServices& session_services();
void set_session_services(SessionServices s);
SessionServices default_session_services();

inline constexpr std::size_t kMinDecodeSamples = 9600;  // 0.6 s at 16 kHz
inline constexpr std::size_t kMaxTickBackspaces = 50;

// The text to show and type: the committed text and the tail, with a space unless glued.
std::string join_hypothesis(const std::string& committed, const std::string& tail, bool glued);

struct Decoded {
  EnginePtr engine;
  Result<std::string> text;
};
// The blocking job of one tick: the engine comes back with the text or the engine's error.
Decoded decode_blocking(const SessionServices& services, EnginePtr engine, std::vector<float> audio,
                        std::string language);

// What one tick did.
enum class Tick { ModifierHeld, NoRate, TooShort, NoEngine, NoText, NotFocused, TooManyBackspaces, Typed, Ended };

// One session's working state and its tick; owned by the session task (benchmarks and tests
// drive it directly).
class Session {
public:
  Session(shell::AppHandle app, std::string language);
  // The work after one sleep. Ended: the session stops working for good.
  Tick tick();
  LiveOutcome outcome() const { return {typed_text_, injected_}; }
  // All 16 kHz audio of the session so far.
  const std::vector<float>& audio() const { return audio_; }
  std::size_t accumulated_samples() const { return audio_.size(); }

private:
  shell::AppHandle app_;
  const SessionServices services_;  // a copy: tests may swap the table while a session runs
  std::string language_;
  committer::Committer committer_;
  std::string typed_text_;
  bool injected_ = false;
  std::size_t consumed_ = 0;
  std::optional<audio::resample::StreamingResampler> resampler_;
  std::vector<float> audio_;
};

// Starts a session when live typing applies to this recording; decides that itself.
void start_session(const shell::AppHandle& app);
// The session task's body: ticks until stopped, until it fails, or until its recording ended
// without a pipeline run (then it clears its own flag, so the next recording can start a session).
LiveOutcome run_session(const shell::AppHandle& app, std::shared_ptr<StopFlag> stop);
// Raises the stop flag, awaits the task and returns its outcome; nothing when no session ran.
std::optional<LiveOutcome> stop_session(const shell::AppHandle& app);

}  // namespace session

}  // namespace live
