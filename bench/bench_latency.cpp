// Stop-to-text latency of a dictation without the engine: the real hotkey (XTEST on the test X
// server), real capture, the real paste into a real receiver window; the transcription job answers
// at once. Each run is timed from the second press of the hotkey to the text in the receiver, less
// the engine's own time and the fixed waits that come before the text lands (the focus wait, as
// measured, and the 15 ms settle wait of a hotkey without Alt). The waits after Ctrl+V (10 + 250 ms) are
// shown but do not delay the text. Prints the median of several runs; the last line is the overhead.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "audio/capture.hpp"
#include "hotkeys/pipeline_services.hpp"
#include "hotkeys/press_release.hpp"
#include "hotkeys/registration.hpp"
#include "platform/audio_input.hpp"
#include "platform/global_shortcuts.hpp"
#include "support/receiver_window.hpp"
#include "support/test_app.hpp"
// Last: Xlib's macros clash with the headers above.
#include "bench_support.hpp"

using namespace std::chrono_literals;
using bench::Clock;
using bench::median;
using bench::press_hotkey;

namespace {

constexpr int kRuns = 7;

class InstantJobs : public hotkeys::TranscriptionJobs {
public:
  std::future<hotkeys::WhisperOutcome> whisper(hotkeys::WhisperJob) override {
    std::promise<hotkeys::WhisperOutcome> p;
    p.set_value(hotkeys::JobSuccess<hotkeys::WhisperEnginePtr>{{"latency check", 0.5, std::nullopt}, nullptr});
    return p.get_future();
  }
  std::future<hotkeys::WhisperOutcome> cpu_fallback(std::string, std::vector<float>, std::vector<std::string>,
                                                    std::string) override {
    return whisper({});
  }
  std::future<hotkeys::ParakeetOutcome> parakeet(hotkeys::ParakeetJob) override {
    std::promise<hotkeys::ParakeetOutcome> p;
    p.set_value(AppError::parakeet("not used"));
    return p.get_future();
  }
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  testing_support::TestApp app;
  platform::set_audio_host(nullptr);
  audio::capture::set_desktop_windows(platform::x11_desktop_windows());
  auto services = hotkeys::default_pipeline_services();
  services.jobs = std::make_shared<InstantJobs>();
  hotkeys::set_pipeline_services(std::move(services));
  const auto model = app.root() / "ggml-tiny.en.bin";
  std::FILE* f = std::fopen(model.c_str(), "w");
  std::fputs("instant", f);
  std::fclose(f);
  app.state().model_path.set(model.string());
  app.state().settings.with([](settings::AppSettings& s) {
    s.hotkey = "Ctrl+Shift+F9";
    s.recording_mode = "toggle";
    s.auto_paste = true;
    s.use_gpu = false;
  });
  if (!hotkeys::setup_global_hotkeys(app.handle())) {
    std::fprintf(stderr, "hotkey setup failed\n");
    return 1;
  }

  const auto wav = app.root() / "speech.wav";
  if (std::system(("espeak-ng -w '" + wav.string() + "' 'one two three'").c_str()) != 0) return 1;
  const std::string play = "paplay --device=mic '" + wav.string() + "'";

  std::vector<double> stop_to_text, engine, focus_wait, overhead;
  for (int run = 0; run < kRuns; ++run) {
    testing_support::ReceiverWindow receiver;
    if (!receiver.ready()) {
      std::fprintf(stderr, "receiver did not start\n");
      return 1;
    }
    app.events().clear();
    press_hotkey(d);
    if (!app.events().wait_for("recording-started", 5s)) {
      std::fprintf(stderr, "recording did not start\n");
      return 1;
    }
    if (std::system(play.c_str()) != 0) return 1;
    const auto pressed = press_hotkey(d);
    Clock::time_point landed{};
    while (Clock::now() - pressed < 10s) {
      if (receiver.text() == "latency check") {
        landed = Clock::now();
        break;
      }
      std::this_thread::sleep_for(200us);
    }
    if (landed == Clock::time_point{} || !app.events().wait_for("pipeline-timing", 10s)) {
      std::fprintf(stderr, "the text did not land\n");
      return 1;
    }
    const auto timing = app.events().named("pipeline-timing").back().payload;
    const double whisper_ms = timing.value("whisper_ms", 0.0);
    // The focus wait ends as soon as the receiver is in front; it is in front already here, so the
    // poll's cost is measured rather than assumed to be its 120 ms bound.
    const auto w0 = Clock::now();
    auto windows = platform::x11_desktop_windows();
    windows->activate(receiver.window());
    while (Clock::now() - w0 < 120ms && windows->foreground() != receiver.window()) std::this_thread::sleep_for(3ms);
    const double focus_ms = ms(Clock::now() - w0);
    const double total = ms(landed - pressed);
    stop_to_text.push_back(total);
    engine.push_back(whisper_ms);
    focus_wait.push_back(focus_ms);
    // A hotkey without Alt (Ctrl+Alt+F-keys switch virtual terminals) gets the 15 ms settle wait.
    overhead.push_back(total - whisper_ms - focus_ms - 15.0);
    if (!app.events().wait_for("pipeline-complete", 5s)) return 1;
    std::this_thread::sleep_for(300ms);
  }
  (void)hotkeys::unregister_hotkeys(app.handle());
  XCloseDisplay(d);

  std::printf("runs: %d (median of each)\n", kRuns);
  std::printf("stop_to_text_ms: %.1f\n", median(stop_to_text));
  std::printf("engine_ms: %.1f\n", median(engine));
  std::printf("fixed_waits_before_text_ms: %.1f (focus wait as measured + 15 ms settle wait)\n",
              median(focus_wait) + 15.0);
  std::printf("fixed_waits_after_text_ms: 260 (10 + 250 after Ctrl+V; they delay only the clipboard restore)\n");
  std::printf("fixed_waits_bound_ms: 395 (10 + 250 + 120 + 15)\n");
  std::printf("overhead_ms: %.1f\n", median(overhead));
  return 0;
}
