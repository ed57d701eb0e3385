/*
 * Builds the shared state from an audio buffer and settings, and gives each recording status its
 * name.
 */
#include "state/app_state.hpp"

namespace state {

AppState::AppState(SharedAudioBuffer buffer, settings::AppSettings s)
    : audio_buffer(std::move(buffer)), settings(std::move(s)) {}

std::string_view name_of(RecordingStatus s) {
  switch (s) {
    case RecordingStatus::Idle: return "Idle";
    case RecordingStatus::Recording: return "Recording";
    case RecordingStatus::Transcribing: return "Transcribing";
    case RecordingStatus::Processing: return "Processing";
    case RecordingStatus::Pasting: return "Pasting";
  }
  // Reached only by a value outside the five enumerators, which then reads as "Idle".
  return "Idle";
}

}  // namespace state
