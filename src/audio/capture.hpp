#pragma once
// Starting and stopping a microphone recording, and the capture thread that runs it: the
// selected (or default) input device, converted and mixed to mono into AppState.audio_buffer,
// with "audio-level" events for the pill at most every 50 ms.
#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "audio/command_channel.hpp"
#include "core/app_error.hpp"
#include "platform/audio_input.hpp"
#include "platform/desktop_windows.hpp"
#include "shell/shell.hpp"
#include "state/guarded.hpp"

namespace audio::capture {

// Saves the paste target, empties the buffer, marks the application as recording and starts the
// capture thread. Refuses while a recording runs or a dictation is still being processed.
Result<void> start_recording(const shell::AppHandle& app);
// Stops and joins the capture thread; the samples (mono, at AppState.sample_rate) stay in the
// buffer until the next start.
Result<std::vector<float>> stop_recording(const shell::AppHandle& app);

// The capture thread's body: runs the loop and, when it fails, resets the recording state and
// reports the error.
void capture_thread_main(CommandReceiver commands, shell::AppHandle app, state::SharedAudioBuffer buffer);
Result<void> run_capture_loop(CommandReceiver& commands, state::SharedAudioBuffer buffer, const shell::AppHandle& app);

// The moment of the last "audio-level" event of one stream.
using LevelClock = state::Guarded<std::chrono::steady_clock::time_point>;

// One converted block of the stream, on the library's thread; `now` is when it arrived.
void on_audio_chunk(std::span<const float> interleaved, std::uint16_t channels, const state::SharedAudioBuffer& buffer,
                    LevelClock& last_level_emit, const shell::AppHandle& app,
                    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
void on_input_data(platform::SampleBlock block, std::uint16_t channels, const state::SharedAudioBuffer& buffer,
                   LevelClock& last_level_emit, const shell::AppHandle& app);
// The stream's error callback; only the first error of a stream reaches the pages.
void on_stream_error(const std::string& error, std::atomic<bool>& error_reported, const shell::AppHandle& app);

// Where the paste target comes from: the X11 desktop unless a test set another (null: none).
void set_desktop_windows(std::shared_ptr<platform::DesktopWindows> windows);

namespace detail {
// How the capture thread is started; tests make it fail.
using ThreadStarter = std::function<std::thread(std::function<void()>)>;
void set_thread_starter(ThreadStarter starter);
}  // namespace detail

}  // namespace audio::capture
