// Memory of the two web processes over many dictations, driven by the backend's events through the
// real WebKitGTK shell: the built main page (application screen, record view unless told) and the
// pill page, each in its own web process, get the events of one dictation after another
// ("recording-started", twenty "audio-level" 50 ms apart, "recording-stopped", "transcribing",
// "transcription-complete", "pipeline-complete", "pipeline-timing"; every fifth one ends in
// "pipeline-error" and a "dictation-empty-result" diagnostic instead). The main page's process is
// the one that appears when the main window loads; the pill's appears when the pill window is
// opened afterwards. After a warm-up the resident memory (VmRSS and RssAnon from /proc) of each
// is sampled every 50 dictations. The last line is
// `growth_mb_per_100: main <…> pill <…> together <…>` over the measured dictations.
// Run it under scripts/lib/with-services.sh. Arguments: [dictations after the warm-up] [warm-up]
// [view of the main page] ["unheard": the same events under names no page listens to; "quiet": no
// events, the same time].
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "shell/gtk/gtk_pill_desktop.hpp"
#include "shell/shell_harness.hpp"
#include "support/web_processes.hpp"

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

struct Memory {
  double rss_mb = 0, anon_mb = 0;
};

Memory memory_of(int pid) {
  Memory m;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  double kb = 0;
  std::string unit;
  while (status >> key) {
    if (key == "VmRSS:" && status >> kb >> unit) m.rss_mb = kb / 1024;
    else if (key == "RssAnon:" && status >> kb >> unit) m.anon_mb = kb / 1024;
    else status.ignore(1 << 12, '\n');
  }
  return m;
}

const json kResult = {{"text", "hello world"},  {"processed_text", nullptr}, {"word_count", 2},
                      {"duration_ms", 140},     {"audio_duration_s", 1.2},   {"model", "base.en"},
                      {"provider", "none"},     {"post_processing_ms", nullptr}};

// With `unheard`, every event goes out under a name no page listens to: the same deliveries
// without any change on the pages.
// With `quiet`, nothing is sent at all: the same time passes with both pages at rest.
void dictation(const shell::AppHandle& real, int k, bool unheard, bool quiet) {
  struct Emitter {
    const shell::AppHandle& app;
    bool unheard, quiet;
    void emit(const std::string& event, const json& payload = nullptr) const {
      if (!quiet) app.emit(unheard ? "bench-unheard-" + event : event, payload);
    }
  } app{real, unheard, quiet};
  app.emit("recording-started");
  for (int i = 0; i < 20; i++) {
    app.emit("audio-level", 0.01 + 0.004 * (i % 5));
    std::this_thread::sleep_for(50ms);
  }
  app.emit("recording-stopped");
  app.emit("transcribing");
  std::this_thread::sleep_for(150ms);
  if (k % 5 == 4) {
    app.emit("pipeline-error", "Transcription failed: the engine stopped");
    app.emit("dictation-empty-result", json{{"kind", "silence"}, {"audio_seconds", 1.2}});
  } else {
    app.emit("transcription-complete", "hello world");
    json result = kResult;
    result["text"] = "hello world " + std::to_string(k);
    app.emit("pipeline-complete", result);
    app.emit("pipeline-timing", json{{"whisper_ms", 120}, {"total_ms", 160}});
  }
  // The pill's check mark and the strip's "Complete" face have gone before the next one.
  std::this_thread::sleep_for(1800ms);
}

}  // namespace

int main(int argc, char** argv) {
  const int measured = argc > 1 ? std::atoi(argv[1]) : 200;
  const int warm_up = argc > 2 ? std::atoi(argv[2]) : 25;
  // "hidden": the record view in a hidden main window, as while the application sits in the tray.
  const std::string view = argc > 3 ? argv[3] : "record";
  const bool hidden = view == "hidden";
  const bool unheard = argc > 4 && std::string(argv[4]) == "unheard";
  const bool quiet = argc > 4 && std::string(argv[4]) == "quiet";
  if (!shell::gtk::init_display()) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  testing_support::ShellHarness h;
  h.expected_reports = 1000000;
  h.extra = [](shell::CommandCall& call) {
    if (call.name == "get_user_token_status") {
      call.reply(json("bench-account-token"));
      return true;
    }
    if (call.name == "get_hotkey_failure") {
      call.reply(json(nullptr));
      return true;
    }
    return false;
  };
  std::atomic<int> main_pid{0}, pill_pid{0};
  std::atomic<bool> pill_ready{false};
  std::thread driver;
  auto previous = h.extra;
  h.extra = [&](shell::CommandCall& call) {
    if (call.window_label == "pill" && call.name == "get_pill_idle_style") pill_ready = true;
    return previous(call);
  };
  h.on_report = [&](const testing_support::Report& r) {
    if (r.window != "main" || !r.body.value("ready", false) || pill_pid.load()) return;
    if (hidden) gtk_widget_hide(GTK_WIDGET(h.shell().window("main")));
    const auto before = testing_support::own_web_processes();
    if (before.size() == 1) main_pid = before.front();
    h.shell().open_window(shell::gtk::pill_window_config(true));
    testing_support::ShellHarness::pump_until(
        [&] { return testing_support::own_web_processes().size() > before.size(); });
    for (pid_t pid : testing_support::own_web_processes())
      if (std::find(before.begin(), before.end(), pid) == before.end()) pill_pid = pid;
    driver = std::thread([&, app = h.shell().handle()] {
      while (!pill_ready) std::this_thread::sleep_for(50ms);
      std::this_thread::sleep_for(2s);
      std::printf("web processes: main %d, pill %d\n", main_pid.load(), pill_pid.load());
      std::printf("%10s %12s %12s %12s %12s\n", "dictations", "main_rss_mb", "main_anon_mb", "pill_rss_mb",
                  "pill_anon_mb");
      Memory main0, pill0;
      for (int k = 0; k < warm_up + measured; k++) {
        dictation(app, k, unheard, quiet);
        const int done = k + 1;
        if (done == warm_up || (done > warm_up && (done - warm_up) % 50 == 0) || done == warm_up + measured) {
          std::this_thread::sleep_for(3s);
          const Memory m = memory_of(main_pid), p = memory_of(pill_pid);
          if (done == warm_up) main0 = m, pill0 = p;
          std::printf("%10d %12.1f %12.1f %12.1f %12.1f\n", done, m.rss_mb, m.anon_mb, p.rss_mb, p.anon_mb);
          std::fflush(stdout);
          if (done == warm_up + measured) {
            const double scale = measured > 0 ? 100.0 / measured : 0;
            const double gm = (m.rss_mb - main0.rss_mb) * scale, gp = (p.rss_mb - pill0.rss_mb) * scale;
            std::printf("growth_mb_per_100: main %.2f pill %.2f together %.2f\n", gm, gp, gm + gp);
          }
        }
      }
      h.shell().exit(0);
    });
  };
  const std::string ready = R"JS(  for (let i = 0; i < 600 && !document.querySelector("[data-testid=screen-app]"); i++)
    await new Promise((r) => setTimeout(r, 50));
  if (")JS" + (hidden ? std::string("record") : view) + R"JS(" !== "record") {
    document.querySelector("[data-testid=sidebar-)JS" + view + R"JS(]").click();
  }
  await S.invoke("test_report", { ready: true });
)JS";
  h.run_on_main_page(testing_support::ShellHarness::past_onboarding(ready));
  auto ctx = std::make_shared<shell::AppContext>(*config::generate_context());
  h.run(ctx, std::chrono::seconds(24 * 3600));
  if (driver.joinable()) driver.join();
  return h.timed_out ? 1 : 0;
}
