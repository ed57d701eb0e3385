// Live typing's cost on top of the engine: a 20 s dictation (espeak-ng speech at its own 22.05 kHz,
// so the streaming resampler does real work) fed to the session's tick loop 700 ms at a time, on
// the generated model with the real tiny.en dimensions, typing into the test receiver window
// through XTest. Each tick is timed as the session runs it (take the new samples, resample them,
// decode all audio so far on the blocking pool, commit, diff, type); right after it the engine
// alone (whisper::engine::transcribe_live) decodes the same audio in the same process, so both see
// the same load. Then one stop as the pipeline does it: the session task is running, the last
// second of speech arrives, the hotkey stop runs the real dictation pipeline (stop the session,
// transcribe, reconcile), timed to the final text in the receiver, less the engine time (the
// pipeline's whisper_ms and any live decode the stop had to wait for).
// The last line is `tick_overhead: <median tick / median engine-only decode> final_ms: <…>`.
// Run it under scripts/lib/with-services.sh (an X server and a window manager).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "core/utf8.hpp"
#include "hotkeys/pipeline_run.hpp"
#include "live/session.hpp"
#include "logging/logger.hpp"
#include "paste/desktop.hpp"
#include "paste/inject.hpp"
#include "platform/clipboard.hpp"
#include "whisper/engine.hpp"
#include "support/receiver_window.hpp"
#include "support/test_app.hpp"
// Last: Xlib's macros clash with the headers above.
#include "bench_support.hpp"

using namespace std::chrono_literals;
using bench::Clock;
using bench::median;
using bench::ms_between;
using bench::Speech;
using bench::speech_of;

namespace {

constexpr double kDictationSeconds = 20.0;

void append(testing_support::TestApp& app, const std::vector<float>& from, std::size_t begin, std::size_t end) {
  std::lock_guard lock(app.state().audio_buffer->mutex);
  auto& buf = app.state().audio_buffer->samples;
  buf.insert(buf.end(), from.begin() + static_cast<std::ptrdiff_t>(begin), from.begin() + static_cast<std::ptrdiff_t>(end));
}

}  // namespace

int main() {
  if (!std::getenv("DISPLAY") || !platform::xtest_key_injector()) {
    std::fprintf(stderr, "bench_live needs an X server with XTEST (run it under scripts/lib/with-services.sh)\n");
    return 1;
  }
  ::setenv("SAYLOOM_LOG", "warn", 0);
  logging::init_from_env();
  paste::Desktop desktop;
  desktop.windows = platform::x11_desktop_windows();
  desktop.clipboard = platform::x11_clipboard();
  desktop.keys = platform::xtest_key_injector();
  paste::set_desktop(std::move(desktop));

  testing_support::TestApp app;
  const std::string text =
      "This is a dictation of about twenty seconds, spoken at an even pace so that live typing has "
      "something to show while the user is still talking. The recording keeps growing, every tick "
      "decodes all of it again, and the committer keeps the words two hypotheses agree on. At the end "
      "the final transcript replaces whatever the last tick typed, and nothing is lost.";
  Speech speech = speech_of(text, app.root() / "speech.wav");
  if (speech.samples.empty() || speech.rate == 0) {
    std::fprintf(stderr, "espeak-ng did not produce speech\n");
    return 1;
  }
  const auto total = static_cast<std::size_t>(kDictationSeconds * speech.rate);
  while (speech.samples.size() < total) speech.samples.insert(speech.samples.end(), speech.samples.begin(),
                                                              speech.samples.begin() + static_cast<std::ptrdiff_t>(
                                                                  std::min(speech.samples.size(), total - speech.samples.size())));
  speech.samples.resize(total);

  auto loaded = whisper::engine::load(SAYLOOM_BENCH_MODEL, false);
  if (!loaded) {
    std::fprintf(stderr, "model load failed: %s\n", loaded.error().display().c_str());
    return 1;
  }
  std::shared_ptr<whisper::engine::WhisperEngine> engine = *loaded;
  auto& st = app.state();
  st.sample_rate.set(speech.rate);
  st.whisper_engine.set(engine);

  // Part 1: the tick loop.
  std::vector<double> ticks, engine_only;
  {
    testing_support::ReceiverWindow receiver;
    if (!receiver.ready()) {
      std::fprintf(stderr, "the receiver window did not come up\n");
      return 1;
    }
    st.target_hwnd.set(receiver.window());
    live::session::Session session(app.handle(), "en");
    const auto step = static_cast<std::size_t>(0.7 * speech.rate);
    std::printf("%8s %10s %10s %8s %6s\n", "audio_s", "tick_ms", "engine_ms", "ratio", "typed");
    for (std::size_t pos = 0; pos < total;) {
      const std::size_t next = std::min(total, pos + step);
      append(app, speech.samples, pos, next);
      pos = next;
      const auto t0 = Clock::now();
      const auto tick = session.tick();
      const auto t1 = Clock::now();
      if (session.accumulated_samples() < live::session::kMinDecodeSamples) continue;
      const auto audio = session.audio();
      const auto e0 = Clock::now();
      (void)whisper::engine::transcribe_live(*engine, audio, "en");
      const auto e1 = Clock::now();
      ticks.push_back(ms_between(t0, t1));
      engine_only.push_back(ms_between(e0, e1));
      std::printf("%8.1f %10.1f %10.1f %8.3f %6s\n", static_cast<double>(audio.size()) / 16000.0, ticks.back(),
                  engine_only.back(), ticks.back() / engine_only.back(), tick == live::session::Tick::Typed ? "yes" : "no");
      const std::string typed = session.outcome().typed_text;
      if (receiver.wait_for_text(typed, 10s) != typed) std::fprintf(stderr, "the receiver lags behind the typing\n");
    }
  }

  // Part 2: the stop, through the real pipeline, with the session task running.
  double final_ms = 0;
  {
    testing_support::ReceiverWindow receiver;
    if (!receiver.ready()) return 1;
    st.target_hwnd.set(receiver.window());
    st.target_pid.set(static_cast<std::uint32_t>(receiver.pid()));
    st.model_path.set(std::string(SAYLOOM_BENCH_MODEL));
    st.settings.with([](settings::AppSettings& s) {
      s.live_typing = true;
      s.auto_paste = true;
      s.active_processing_mode = "none";
      s.asr_engine = AsrEngineKind::Whisper;
      s.selected_model = WhisperModelType::TinyEn;
      s.language = "en";
      s.use_gpu = false;
    });
    {
      std::lock_guard lock(st.audio_buffer->mutex);
      st.audio_buffer->samples.clear();
    }
    const std::size_t last_second = total - speech.rate;
    append(app, speech.samples, 0, last_second);

    // Live decodes are recorded, so the stop's wait for one under way counts as engine time.
    std::mutex decodes_mutex;
    std::vector<std::pair<Clock::time_point, Clock::time_point>> decodes;
    auto live_services = live::session::default_session_services();
    live_services.transcribe = [&](const whisper::engine::WhisperEngine& e, std::span<const float> audio,
                                   const std::string& lang) {
      const auto a = Clock::now();
      auto r = whisper::engine::transcribe_live(e, audio, lang);
      std::lock_guard lock(decodes_mutex);
      decodes.emplace_back(a, Clock::now());
      return r;
    };
    live::session::set_session_services(live_services);

    auto pipeline = hotkeys::default_pipeline_services();
    pipeline.stop_recording = [&](const shell::AppHandle& a) -> Result<std::vector<float>> {
      a.state().is_recording.store(false);
      a.state().set_recording_status(state::RecordingStatus::Idle);
      std::lock_guard lock(a.state().audio_buffer->mutex);
      return a.state().audio_buffer->samples;
    };
    pipeline.guard_pill_window = [](const shell::AppHandle&) {};
    hotkeys::set_pipeline_services(pipeline);

    st.is_recording.store(true);
    st.set_recording_status(state::RecordingStatus::Recording);
    live::session::start_session(app.handle());
    // The first tick decodes the 19 s and types; then the last second of speech comes in.
    const auto until = Clock::now() + 60s;
    while (receiver.text().empty() && Clock::now() < until) std::this_thread::sleep_for(5ms);
    append(app, speech.samples, last_second, total);

    const auto t0 = Clock::now();
    auto run = hotkeys::dictation_pipeline(app.handle(), "bench");
    if (!run) {
      std::fprintf(stderr, "the dictation run failed: %s\n", run.error().display().c_str());
      return 1;
    }
    const auto done = app.events().named("transcription-complete");
    const auto timing = app.events().named("pipeline-timing");
    if (done.empty() || timing.empty()) return 1;
    const std::string final_text = done.back().payload.value("text", "");
    const std::string landed = receiver.wait_for_text(final_text, 20s);
    const auto t1 = Clock::now();
    const double whisper_ms = timing.back().payload.value("whisper_ms", 0.0);
    double waited_decode_ms = 0;
    {
      std::lock_guard lock(decodes_mutex);
      for (const auto& [a, b] : decodes) waited_decode_ms += std::max(0.0, ms_between(std::max(a, t0), b));
    }
    final_ms = ms_between(t0, t1) - whisper_ms - waited_decode_ms;
    std::printf("stop: %.1f ms to the final text (%zu chars, %s), whisper %.0f ms, live decode waited %.1f ms\n",
                ms_between(t0, t1), utf8::char_count(final_text), landed == final_text ? "exact" : "MISMATCH",
                whisper_ms, waited_decode_ms);
    live::session::set_session_services(live::session::default_session_services());
    hotkeys::set_pipeline_services(hotkeys::default_pipeline_services());
  }

  const double tick_median = median(ticks), engine_median = median(engine_only);
  std::printf("median tick %.1f ms, median engine-only decode %.1f ms over %zu ticks\n", tick_median, engine_median,
              ticks.size());
  std::printf("tick_overhead: %.3f final_ms: %.1f\n", tick_median / engine_median, final_ms);
  return 0;
}
