// start_recording and stop_recording, and the two process-wide slots they share with the capture
// thread: the sender of its command channel and its join handle.
#include "audio/capture.hpp"

#include <chrono>
#include <optional>

#include <fmt/format.h>

#include "logging/logger.hpp"
#include "platform/process_info.hpp"
#include "pill/pill_window.hpp"
#include "runtime/runtime.hpp"
#include "tray/tray.hpp"

namespace audio::capture {

namespace {

const logging::Target log{"sayloom_lib::audio::capture"};

double ms_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// A capture thread and what it left behind when a failure escaped its body.
// Released without a join (a handle replaced, or left at exit), the thread is detached.
struct CaptureThread {
  std::thread thread;
  std::shared_ptr<std::optional<std::string>> panic = std::make_shared<std::optional<std::string>>();

  CaptureThread() = default;
  CaptureThread(CaptureThread&&) noexcept = default;
  CaptureThread& operator=(CaptureThread&& o) noexcept {
    if (thread.joinable()) thread.detach();
    thread = std::move(o.thread);
    panic = std::move(o.panic);
    return *this;
  }
  ~CaptureThread() {
    if (thread.joinable()) thread.detach();
  }
};

state::Guarded<std::optional<CommandSender>> COMMAND_SENDER;
std::mutex capture_thread_mutex;
std::optional<CaptureThread> CAPTURE_THREAD;

// Start and stop run one at a time, so a stop never sees a start half done (flag set, thread not
// yet there). The capture thread's own error exit does not take it.
std::mutex start_stop_mutex;

std::mutex windows_mutex;
std::shared_ptr<platform::DesktopWindows> windows_override;
bool windows_overridden = false;

std::mutex starter_mutex;
detail::ThreadStarter thread_starter;

std::shared_ptr<platform::DesktopWindows> desktop_windows() {
  std::lock_guard lock(windows_mutex);
  if (windows_overridden) return windows_override;
  return platform::x11_desktop_windows();
}

std::thread start_thread(std::function<void()> body) {
  detail::ThreadStarter starter;
  {
    std::lock_guard lock(starter_mutex);
    starter = thread_starter;
  }
  if (starter) return starter(std::move(body));
  return std::thread(std::move(body));
}

// Joins a finished or finishing thread; a failure that escaped it is handed back.
std::optional<std::string> join(CaptureThread& t) {
  if (t.thread.joinable()) t.thread.join();
  return *t.panic;
}

}  // namespace

void set_desktop_windows(std::shared_ptr<platform::DesktopWindows> windows) {
  std::lock_guard lock(windows_mutex);
  windows_override = std::move(windows);
  windows_overridden = true;
}

void detail::set_thread_starter(ThreadStarter starter) {
  std::lock_guard lock(starter_mutex);
  thread_starter = std::move(starter);
}

Result<void> start_recording(const shell::AppHandle& app) {
  auto& st = app.state();
  log()->info("[Audio] start_recording called");
  if (st.is_recording.load()) {
    log()->warn("[Audio] Already recording, returning error");
    return fail(AppError::recording("Already recording"));
  }
  if (st.pipeline_in_flight.load()) {
    log()->warn("[Audio] Pipeline in flight, refusing to start a new recording");
    return fail(AppError::recording("Previous dictation is still being processed"));
  }
  // One atomic test-and-set: of two starts racing past the checks above, one opens a stream.
  bool expected = false;
  if (!st.is_recording.compare_exchange_strong(expected, true)) {
    log()->warn("[Audio] Already recording, returning error");
    return fail(AppError::recording("Already recording"));
  }
  st.recording_serial.fetch_add(1);
  // Held through the event, so a stop cannot announce itself first; the tray and pill calls, which
  // may need the shell's main thread, come after it.
  std::unique_lock serial(start_stop_mutex);

  {
    std::lock_guard lock(capture_thread_mutex);
    if (CAPTURE_THREAD) {
      join(*CAPTURE_THREAD);  // an earlier failure was reported when it happened
      CAPTURE_THREAD.reset();
    }
  }

  platform::WindowId hwnd = 0;
  std::uint32_t pid = 0;
  if (auto windows = desktop_windows()) {
    hwnd = windows->foreground().value_or(0);
    if (hwnd != 0) pid = windows->pid_of(hwnd);
  }
  st.target_hwnd.set(hwnd);
  st.target_pid.set(pid);
  // With the start time, a process id reused by another process is told apart from the target.
  st.target_process_started.set(pid ? platform::process_start_time(pid) : std::nullopt);
  log()->info("[Audio] Saved target window HWND: {:#x}, PID: {}", static_cast<std::uintptr_t>(hwnd), pid);

  {
    std::lock_guard lock(st.audio_buffer->mutex);
    st.audio_buffer->samples.clear();
  }
  st.set_recording_status(state::RecordingStatus::Recording);
  log()->info("[Audio] State set to Recording, buffer cleared");

  auto [sender, receiver] = make_command_channel();
  COMMAND_SENDER.set(std::move(sender));

  CaptureThread handle;
  try {
    handle.thread = start_thread([receiver = std::make_shared<CommandReceiver>(std::move(receiver)), app,
                                  buffer = st.audio_buffer, panic = handle.panic]() mutable {
      const bool ok = runtime::run_guarded(
          [&] {
            try {
              capture_thread_main(std::move(*receiver), app, buffer);
            } catch (const std::exception& e) {
              *panic = e.what();
              throw;
            } catch (...) {
              *panic = "unknown failure";
              throw;
            }
          },
          "audio::capture::capture_thread_main");
      (void)ok;
    });
  } catch (const std::exception& e) {
    // No thread: undo the start, so the flag, the state and the sender slot tell the truth.
    COMMAND_SENDER.take();
    st.set_recording_status(state::RecordingStatus::Idle);
    st.is_recording.store(false);
    log()->warn("[Audio] Could not start the audio capture thread: {}", e.what());
    return fail(AppError::recording(fmt::format("Could not start the audio capture thread: {}", e.what())));
  }
  {
    std::lock_guard lock(capture_thread_mutex);
    CAPTURE_THREAD = std::move(handle);  // an earlier handle, normally taken above, is not waited for
  }

  app.emit("recording-started", nullptr);
  serial.unlock();
  tray::set_tray_recording(app, true);
  pill::guard_pill_window(app);
  log()->info("[Audio] Recording started, event emitted");
  return {};
}

Result<std::vector<float>> stop_recording(const shell::AppHandle& app) {
  auto& st = app.state();
  log()->info("[Audio] stop_recording called");
  std::unique_lock serial(start_stop_mutex);
  if (!st.is_recording.load()) {
    log()->warn("[Audio] Not recording, returning error");
    return fail(AppError::recording("Not recording"));
  }

  log()->info("[Audio] Sending stop command to audio thread...");
  const auto send_start = std::chrono::steady_clock::now();
  if (auto sender = COMMAND_SENDER.take()) {
    sender->send(AudioCommand::Stop);  // fails only when the thread has ended already
    log()->info("[Pipeline Timing] Send stop command: {:.2f}ms", ms_since(send_start));
  } else {
    log()->warn("[Audio] No audio thread sender found!");
  }

  const auto join_start = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(capture_thread_mutex);
    if (CAPTURE_THREAD) {
      if (auto panic = join(*CAPTURE_THREAD)) log()->warn("[Audio] Audio thread panicked during join: {}", *panic);
      CAPTURE_THREAD.reset();
    }
  }
  log()->info("[Pipeline Timing] Audio thread join: {:.2f}ms", ms_since(join_start));

  st.is_recording.store(false);
  st.set_recording_status(state::RecordingStatus::Idle);

  const auto copy_start = std::chrono::steady_clock::now();
  std::vector<float> samples;
  {
    std::lock_guard lock(st.audio_buffer->mutex);
    samples = st.audio_buffer->samples;
  }
  const std::uint32_t rate = st.sample_rate.get();
  log()->info("[Pipeline Timing] Acquire mutex + clone buffer: {:.2f}ms", ms_since(copy_start));

  const double seconds = rate == 0 ? 0.0 : static_cast<double>(samples.size()) / rate;
  app.emit("recording-stopped", samples.size());
  serial.unlock();
  tray::set_tray_recording(app, false);
  log()->info("[Pipeline Timing] Buffer: {} samples at {}Hz = {:.2f}s", samples.size(), rate, seconds);
  return samples;
}

}  // namespace audio::capture
