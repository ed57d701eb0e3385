#pragma once
// The one shared state object. Each mutable part sits behind its own lock; atomics carry single
// facts between subsystems. Engines are taken out of their slot while in use and put back only
// while engine_generation is unchanged.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "live/outcome.hpp"
#include "settings/app_settings.hpp"
#include "state/guarded.hpp"
#include "state/recording_status.hpp"

namespace whisper::engine {
class WhisperEngine;
}
namespace parakeet::engine {
class ParakeetEngine;
}

namespace state {

// Samples of the current recording, mono, at the input device's rate; shared with the capture thread.
struct AudioBuffer {
  std::mutex mutex;
  std::vector<float> samples;
};
using SharedAudioBuffer = std::shared_ptr<AudioBuffer>;

class AppState {
public:
  AppState(SharedAudioBuffer audio_buffer, settings::AppSettings settings);

  SharedAudioBuffer audio_buffer;
  Guarded<std::uint32_t> sample_rate{44100};
  Guarded<settings::AppSettings> settings;
  Guarded<std::optional<std::string>> model_path;
  Guarded<std::shared_ptr<whisper::engine::WhisperEngine>> whisper_engine;     // null: absent
  Guarded<std::shared_ptr<parakeet::engine::ParakeetEngine>> parakeet_engine;  // null: absent
  Guarded<std::optional<std::intptr_t>> target_hwnd;
  Guarded<std::uint32_t> suspicious_gpu_count{0};
  Guarded<std::optional<std::string>> machine_id;
  Guarded<std::optional<std::string>> user_token;
  Guarded<std::optional<std::string>> install_id;
  Guarded<std::map<std::string, std::string>> api_key_cache;
  Guarded<std::optional<std::string>> hotkey_failure;
  Guarded<std::map<std::uint32_t, std::string>> registered_mode_hotkeys;
  Guarded<std::optional<std::string>> mode_override;
  Guarded<std::optional<std::chrono::steady_clock::time_point>> hotkey_pressed_at;
  Guarded<std::shared_ptr<live::StopFlag>> live_session_stop;  // null: absent
  Guarded<std::optional<std::shared_future<live::LiveOutcome>>> live_session_task;
  std::atomic<std::uint64_t> engine_generation{0};
  Guarded<std::uint16_t> channels{1};
  Guarded<std::optional<std::uint32_t>> target_pid;
  // Start time of the target process, to catch a process id reused by another process.
  Guarded<std::optional<std::uint64_t>> target_process_started;
  Guarded<RecordingStatus> recording_status{RecordingStatus::Idle};
  std::atomic<bool> is_recording{false};
  // Advanced by every recording start, so a live session can tell its recording from a later one.
  std::atomic<std::uint64_t> recording_serial{0};
  std::atomic<bool> voice_enabled{true};
  std::atomic<bool> gpu_auto_disabled{false};
  std::atomic<bool> claim_pending{false};
  // When the sign-in page was last opened: a claim link passes unasked only shortly after.
  Guarded<std::optional<std::chrono::steady_clock::time_point>> claim_pending_since;
  std::atomic<bool> install_id_ephemeral{false};
  std::atomic<bool> preload_in_flight{false};
  std::atomic<bool> update_installing{false};
  std::atomic<bool> pipeline_in_flight{false};
  // GPU use switched off for this process only (repeated empty GPU results); never saved, so no
  // later settings save can make it permanent.
  std::atomic<bool> gpu_disabled_this_session{false};

  void set_recording_status(RecordingStatus s) { recording_status.set(s); }
  RecordingStatus get_recording_status() const { return recording_status.get(); }
  // Whether Whisper uses the GPU now: the stored choice, unless this process switched it off. Every
  // reader asks here, so a switch-off reaches the preload, the microphone test and the pages too.
  bool whisper_gpu_now(const settings::AppSettings& s) const { return s.use_gpu && !gpu_disabled_this_session.load(); }
  bool whisper_gpu_now() const {
    return settings.with([this](const settings::AppSettings& s) { return whisper_gpu_now(s); });
  }
  // A copy of the settings, taken under their lock.
  settings::AppSettings settings_copy() const { return settings.get(); }
};

using SharedAppState = std::shared_ptr<AppState>;

}  // namespace state
