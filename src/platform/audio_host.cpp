/*
 * Names sample formats and keeps the process-wide audio host behind a mutex. The first
 * audio_host() call with no host set creates the PulseAudio host, and setting null makes the next
 * call create it again.
 */
#include <mutex>

#include "platform/audio_input.hpp"

namespace platform {

std::string_view name_of(SampleFormat f) {
  // Indexed by the enum's value, so this order must match SampleFormat's declaration.
  static constexpr std::string_view names[] = {"I8", "I16", "I32", "I64", "U8", "U16", "U32", "U64", "F32", "F64"};
  return names[static_cast<int>(f)];
}

namespace {
std::mutex host_mutex;
std::shared_ptr<AudioHost> current_host;
}  // namespace

std::shared_ptr<AudioHost> audio_host() {
  std::lock_guard lock(host_mutex);
  if (!current_host) current_host = pulse_audio_host();
  return current_host;
}

void set_audio_host(std::shared_ptr<AudioHost> host) {
  std::lock_guard lock(host_mutex);
  current_host = std::move(host);
}

}  // namespace platform
