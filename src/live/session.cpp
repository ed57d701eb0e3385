/*
 * Runs live typing: start_session checks the settings, records a StopFlag in shared state and
 * spawns run_session, which calls Session::tick once per tick period until the flag is raised, the
 * recording is over or a tick returns Ended. Each tick copies new samples from the shared audio
 * buffer, resamples and accumulates them, takes the cached engine to decode all audio so far on
 * the blocking pool, returns the engine unless the engine generation changed, feeds the text to
 * the committer and types the difference. stop_session takes the flag and task from shared state,
 * raises the flag and waits for the outcome. The services table is process-wide, built on first
 * use and replaceable.
 */
#include "live/session.hpp"

#include <mutex>

#include "logging/logger.hpp"
#include "paste/inject.hpp"
#include "paste/paste.hpp"
#include "runtime/runtime.hpp"
#include "state/app_state.hpp"
#include "whisper/engine.hpp"

namespace live::session {

namespace {
const logging::Target log{"sayloom_lib::live::session"};

std::mutex& services_mutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<SessionServices>& services_slot() {
  static std::shared_ptr<SessionServices> s;
  return s;
}

void emit_partial(const shell::AppHandle& app, const committer::LivePartial& p) {
  app.emit("live-partial", {{"committed", p.committed}, {"tail", p.tail}, {"tail_glued", p.tail_glued}});
}
void emit_final_partial(const shell::AppHandle& app) { app.emit("live-partial", {{"committed", ""}, {"tail", ""}}); }

// The recording this session types for has ended without a pipeline run stopping the session
// (a capture error, the tray, the recording commands), or another recording has begun since.
bool recording_over(const state::AppState& st, std::uint64_t serial) {
  return !st.is_recording.load() || st.recording_serial.load() != serial;
}
}  // namespace

SessionServices default_session_services() {
  SessionServices s;
  s.transcribe = [](const whisper::engine::WhisperEngine& e, std::span<const float> audio, const std::string& lang) {
    return whisper::engine::transcribe_live(e, audio, lang);
  };
  s.modifier_held = paste::inject::modifier_held;
  s.target_is_foreground = paste::inject::target_is_foreground;
  s.type_keys = paste::inject::type_keys;
  s.target_elevation = paste::target_elevation;
  return s;
}

// Builds the default table on first call; Session and run_session each copy the table when they
// start.
const SessionServices& session_services() {
  std::lock_guard lock(services_mutex());
  if (!services_slot()) services_slot() = std::make_shared<SessionServices>(default_session_services());
  return *services_slot();
}

void set_session_services(SessionServices s) {
  std::lock_guard lock(services_mutex());
  services_slot() = std::make_shared<SessionServices>(std::move(s));
}

// Example: ("hello", "world", false) gives "hello world"; with glued true it gives "helloworld".
std::string join_hypothesis(const std::string& committed, const std::string& tail, bool glued) {
  if (committed.empty()) return tail;
  if (tail.empty()) return committed;
  return glued ? committed + tail : committed + " " + tail;
}

// The engine is handed back even when transcribe returned an error, so the caller can put it back
// in the cache.
Decoded decode_blocking(const SessionServices& services, EnginePtr engine, std::vector<float> audio,
                        std::string language) {
  auto text = services.transcribe(*engine, audio, language);
  return Decoded{std::move(engine), std::move(text)};
}

Session::Session(shell::AppHandle app, std::string language)
    : app_(std::move(app)), services_(session_services()), language_(std::move(language)) {}

Tick Session::tick() {
  auto& st = app_.state();
  // A key the user holds would turn typed characters into shortcuts.
  if (services_.modifier_held()) return Tick::ModifierHeld;

  std::vector<float> chunk;
  std::uint32_t rate = 0;
  {
    std::lock_guard lock(st.audio_buffer->mutex);
    const auto& samples = st.audio_buffer->samples;
    // A shorter buffer means a new recording began, so the read position, resampler and
    // accumulated audio restart; the committer and typed text are kept.
    if (samples.size() < consumed_) {  // a new recording emptied the buffer
      consumed_ = 0;
      resampler_.reset();
      audio_.clear();
    }
    // Only samples past consumed_ are copied, and the rate is read under the same lock as the
    // samples.
    chunk.assign(samples.begin() + static_cast<std::ptrdiff_t>(consumed_), samples.end());
    consumed_ = samples.size();
    rate = st.sample_rate.get();
  }
  if (rate == 0) return Tick::NoRate;
  // The resampler is created once, from the first non-zero rate seen.
  if (!resampler_) {
    auto made = audio::resample::StreamingResampler::create(rate);
    if (!made) {
      log()->warn("[Live] resampler init failed ({}); ending live typing for this session", made.error().display());
      return Tick::Ended;
    }
    resampler_.emplace(std::move(*made));
  }
  auto converted = resampler_->process(chunk);
  if (!converted) return Tick::TooShort;  // the chunk is lost to live typing
  audio_.insert(audio_.end(), converted->begin(), converted->end());
  // Example: 9600 samples at 16 kHz is 0.6 s; shorter audio is not decoded.
  if (audio_.size() < kMinDecodeSamples) return Tick::TooShort;

  // The generation is read before the engine is taken and compared after the decode, to detect a
  // cache invalidated meanwhile.
  const std::uint64_t generation = st.engine_generation.load();
  // take leaves the cache empty, so nothing else uses this engine while it decodes.
  EnginePtr engine = st.whisper_engine.take();
  if (!engine) return Tick::NoEngine;  // the session never loads an engine itself
  if (!app_.runtime) {
    st.whisper_engine.set(std::move(engine));
    return Tick::NoEngine;
  }
  // The tick blocks on job.get(), so this Session, captured by pointer, outlives the job; the
  // audio is a copy of all samples so far.
  auto job = app_.runtime->spawn_blocking(
      [this, engine = std::move(engine), audio = audio_, language = language_]() mutable {
        return decode_blocking(services_, std::move(engine), std::move(audio), std::move(language));
      });
  std::optional<Decoded> decoded;
  try {
    // If the job throws, the engine moved into it is not returned and the session ends.
    decoded.emplace(job.get());
  } catch (const std::exception& e) {
    log()->warn("[Live] decode task failed ({}); engine dropped, ending live typing for this session", e.what());
    return Tick::Ended;
  } catch (...) {
    log()->warn("[Live] decode task failed (unknown failure); engine dropped, ending live typing for this session");
    return Tick::Ended;
  }
  if (st.engine_generation.load() != generation) {
    log()->info("[Live] engine cache invalidated mid-decode; dropping stale engine");
    decoded->engine.reset();
  } else {
    st.whisper_engine.set(std::move(decoded->engine));
  }
  // A decode error and empty text both count as no text; the committer is not updated.
  if (!decoded->text || decoded->text->empty()) return Tick::NoText;

  const auto partial = committer_.update(*decoded->text);
  const std::string wanted = join_hypothesis(partial.committed, partial.tail, partial.tail_glued);
  // The partial is emitted even when the target is not in front and nothing gets typed.
  emit_partial(app_, partial);
  if (!services_.target_is_foreground(app_)) return Tick::NotFocused;
  const auto diff = paste::inject::diff_for_retype(typed_text_, wanted);
  // When more than 50 backspaces would be needed, nothing is typed and typed_text_ stays
  // unchanged, so a later tick tries again.
  if (diff.backspaces > kMaxTickBackspaces) return Tick::TooManyBackspaces;
  if (auto typed = services_.type_keys(diff.backspaces, diff.suffix); !typed) {
    log()->warn("[Live] inject failed ({}); ending live typing for this session", typed.error().display());
    return Tick::Ended;
  }
  // typed_text_ changes only after type_keys succeeded, so the next diff starts from what the
  // target really received.
  typed_text_ = wanted;
  injected_ = true;
  return Tick::Typed;
}

LiveOutcome run_session(const shell::AppHandle& app, std::shared_ptr<StopFlag> stop) {
  auto& st = app.state();
  const std::uint64_t serial = stop->recording_serial;
  const std::string language = st.settings.with([](const settings::AppSettings& s) { return s.language; });
  const SessionServices services = session_services();
  Session session(app, language);

  // An elevated target skips ticking entirely, but the session still waits below until it is
  // stopped or its recording is over.
  if (services.target_elevation(app)) {
    log()->warn("[Live] target is elevated; live typing disabled for this session (will paste at end)");
  } else {
    while (!stop->raised()) {
      // Woken at once by the stop, so the pipeline never waits out a sleep.
      if (stop->wait_for(services.tick_period)) break;
      // A recording that is over without the flag raised leaves this loop; the loop below then
      // clears the flag.
      if (recording_over(st, serial) && !stop->raised()) break;
      if (session.tick() == Tick::Ended) break;
    }
    // Empty committed and tail strings clear the shown partial.
    emit_final_partial(app);
  }

  // A session that ended by itself keeps its flag until the pipeline takes it, so no second one
  // starts for the same recording; a recording that ended without a pipeline releases the flag.
  while (!stop->raised()) {
    if (recording_over(st, serial) && !stop->raised()) {
      // Only this session's own flag is cleared; a flag stored by a newer session is left
      // untouched.
      st.live_session_stop.with([&](std::shared_ptr<StopFlag>& stored) {
        if (stored == stop) stored.reset();
      });
      log()->info("[Live] recording ended without a dictation run; session closed");
      break;
    }
    stop->wait_for(services.tick_period);
  }
  // The outcome is returned however the session ended, including a session that typed nothing.
  return session.outcome();
}

void start_session(const shell::AppHandle& app) {
  auto& st = app.state();
  const bool applies = st.settings.with([](const settings::AppSettings& s) {
    // Live typing applies only with live_typing and auto_paste on, processing mode "none" and the
    // Whisper engine.
    return s.live_typing && s.auto_paste && s.active_processing_mode == "none" && s.asr_engine == AsrEngineKind::Whisper;
  });
  if (!applies || !app.runtime) return;
  std::shared_ptr<StopFlag> stop;
  // Checking for a stored flag and storing the new one happen in the same with call, so a session
  // not yet stopped blocks a second start.
  const bool started = st.live_session_stop.with([&](std::shared_ptr<StopFlag>& stored) {
    if (stored) return false;  // a session the pipeline has not stopped yet
    // The flag carries the recording serial current at start, which recording_over compares
    // against later.
    stored = stop = std::make_shared<StopFlag>(st.recording_serial.load());
    return true;
  });
  if (!started) return;
  auto task = app.runtime->spawn_with_result([app, stop] { return run_session(app, stop); });
  // The task is stored as a shared future so stop_session can take it and wait on it.
  st.live_session_task.set(task.share());
  log()->info("[Live] session started");
}

std::optional<LiveOutcome> stop_session(const shell::AppHandle& app) {
  // Both slots are emptied before anything is checked, even when no flag was stored.
  auto stop = app.state().live_session_stop.take();
  auto task = app.state().live_session_task.take();
  if (!stop) return std::nullopt;
  stop->raise();
  log()->info("[Live] session stopped");
  // Without a stored task the flag is still raised, but no outcome is returned.
  if (!task) return std::nullopt;
  try {
    return task->get();
  } catch (...) {
    return std::nullopt;  // a failed session's error is dropped; the pipeline goes on without it
  }
}

}  // namespace live::session
