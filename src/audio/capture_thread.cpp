// The capture thread: device choice, the stream in the device's default configuration, and the
// callbacks that run on the audio library's thread.
#include <atomic>

#include <fmt/format.h>

#include "audio/capture.hpp"
#include "audio/sample_convert.hpp"
#include "logging/logger.hpp"
#include "telemetry/telemetry.hpp"
#include "tray/tray.hpp"

namespace audio::capture {

namespace {

const logging::Target log{"sayloom_lib::audio::capture"};

// The first device whose name is exactly `wanted`; devices whose name cannot be read are
// skipped and a failed listing finds nothing.
std::shared_ptr<platform::InputDevice> find_device(platform::AudioHost& host, const std::string& wanted) {
  auto devices = host.input_devices();
  if (!devices) return nullptr;
  for (auto& d : *devices) {
    auto name = d->name();
    if (name && *name == wanted) return d;
  }
  return nullptr;
}

}  // namespace

void capture_thread_main(CommandReceiver commands, shell::AppHandle app, state::SharedAudioBuffer buffer) {
  log()->info("[Audio] Audio capture thread started");
  // run_capture_loop drops its stream before returning on every path, so by the time this error
  // handling runs no callback can still append to the buffer.
  if (auto done = run_capture_loop(commands, std::move(buffer), app); !done) {
    const std::string text = done.error().display();
    log()->error("[Audio] Audio capture error: {}", text);
    // Only the flag, status, tray and event are reset here; the sender slot and thread handle stay
    // until start_recording joins and drops them.
    app.state().is_recording.store(false);
    app.state().set_recording_status(state::RecordingStatus::Idle);
    tray::set_tray_recording(app, false);
    app.emit("recording-error", text);
  }
  log()->info("[Audio] Audio capture thread exiting");
}

Result<void> run_capture_loop(CommandReceiver& commands, state::SharedAudioBuffer buffer, const shell::AppHandle& app) {
  auto& st = app.state();
  // The selection is read once per recording, so a change made while recording takes effect at the
  // next start.
  const std::optional<std::string> selected = st.settings.with([](const auto& s) { return s.selected_device; });

  auto host = platform::audio_host();
  std::shared_ptr<platform::InputDevice> device;
  if (selected) {
    device = find_device(*host, *selected);
    // A saved name that no longer matches any device, for instance an unplugged microphone, falls
    // back to the default device instead of failing.
    if (!device) {
      log()->warn("Selected device '{}' not found, falling back to default", *selected);
      device = host->default_input_device();
    }
  } else {
    device = host->default_input_device();
  }

  if (!device) {
    // When a saved device and the default are both missing, the report names the saved device;
    // "default" appears only when nothing was selected.
    const std::string shown = selected.value_or("default");
    telemetry::send_event(app, telemetry::new_session_id(), "audio_capture_failed", "failed",
                          fmt::format("reason=no_input_device, selected={}", shown));
    app.emit("audio-capture-failed", nlohmann::json{{"reason", "no_input_device"}, {"selected", shown}});
    return fail(AppError::audio("No input device found"));
  }
  log()->info("Using input device: {}", device->name().value_or(""));

  auto config = device->default_input_config();
  if (!config) return fail(config.error());
  // Stored before the format check, so an unsupported format still leaves these values set;
  // stop_recording divides the mono sample count by this rate.
  st.sample_rate.set(config->sample_rate);
  st.channels.set(config->channels);
  log()->info("Audio config: {}Hz, {} channels, format: {}", config->sample_rate, config->channels,
              platform::name_of(config->format));

  // Starting at now delays the first "audio-level" event until a full interval has passed.
  auto last_level_emit = std::make_shared<LevelClock>(std::chrono::steady_clock::now());
  auto error_reported = std::make_shared<std::atomic<bool>>(false);

  using F = platform::SampleFormat;
  // I16 and U16 blocks are converted to float in on_input_data; any other format ends the
  // recording before a stream is built.
  if (config->format != F::I16 && config->format != F::U16 && config->format != F::F32)
    return fail(AppError::audio(fmt::format("Unsupported sample format: {}", platform::name_of(config->format))));

  const std::uint16_t channels = config->channels;
  auto stream = device->build_input_stream(
      *config,
      [buffer, last_level_emit, channels, app](platform::SampleBlock block) {
        on_input_data(block, channels, buffer, *last_level_emit, app);
      },
      [error_reported, app](const std::string& error) { on_stream_error(error, *error_reported, app); });
  if (!stream) return fail(stream.error());

  if (auto played = (*stream)->play(); !played) {
    stream->reset();
    return fail(played.error());
  }
  log()->info("Audio stream playing");

  for (;;) {
    // A timeout only loops again; stop_recording queues Stop before dropping its sender, so a
    // normal stop arrives as Received.
    const auto [status, command] = commands.recv_timeout(std::chrono::milliseconds(50));
    if (status == RecvStatus::Received) {
      log()->info("Received stop command");
      break;
    }
    if (status == RecvStatus::Disconnected) {
      log()->warn("Audio command channel disconnected");
      break;
    }
  }
  stream->reset();  // capture stops; no callback runs after this
  return {};
}

void on_input_data(platform::SampleBlock block, std::uint16_t channels, const state::SharedAudioBuffer& buffer,
                   LevelClock& last_level_emit, const shell::AppHandle& app) {
  std::visit(
      [&](auto samples) {
        using T = typename decltype(samples)::element_type;
        // The span's element type is const float, hence remove_const; float blocks pass through
        // uncopied, integer blocks are converted first.
        if constexpr (std::is_same_v<std::remove_const_t<T>, float>) {
          on_audio_chunk(samples, channels, buffer, last_level_emit, app);
        } else {
          const auto converted = to_f32(samples);
          on_audio_chunk(converted, channels, buffer, last_level_emit, app);
        }
      },
      block);
}

void on_audio_chunk(std::span<const float> interleaved, std::uint16_t channels, const state::SharedAudioBuffer& buffer,
                    LevelClock& last_level_emit, const shell::AppHandle& app, std::chrono::steady_clock::time_point now) {
  const auto mono = mix_to_mono(interleaved, channels);
  {
    std::lock_guard lock(buffer->mutex);
    buffer->samples.insert(buffer->samples.end(), mono.begin(), mono.end());
  }
  last_level_emit.with([&](std::chrono::steady_clock::time_point& last) {
    // At most one event per interval, with the level of the current block only; blocks in between
    // add samples but emit nothing.
    if (!level_due(now - last)) return;
    last = now;
    app.emit("audio-level", block_level(mono));
  });
}

void on_stream_error(const std::string& error, std::atomic<bool>& error_reported, const shell::AppHandle& app) {
  log()->error("Audio stream error: {}", error);
  // exchange returns the old value: the first error flips false to true and emits, every later
  // error of this stream is only logged.
  if (!error_reported.exchange(true))
    app.emit("recording-error", fmt::format("Microphone stream failed mid-recording: {}. Press the hotkey to stop — "
                                            "audio captured so far will still be transcribed.",
                                            error));
}

}  // namespace audio::capture
