// Memory over many dictations in one application process. The application runs as it does for a
// user (the run routine on the GTK shell, its real pages in WebKitGTK, the real hotkey, capture,
// Whisper engine and delivery) in a child process of this benchmark (`bench_soak --app`), started
// once; the benchmark drives it as a person does: Ctrl+Shift+F9 through XTEST, espeak-ng speech
// (or digital silence) played into the PulseAudio test source, a fresh receiver window per
// dictation. The recording mode and live typing are switched through the main page's command
// bridge (`set_recording_mode`, `set_live_typing`), as the settings page does. Every delivery is
// checked: the receiver holds exactly the generated model's "Hello world", or nothing after
// silence. The backend's and each web process's RSS are sampled every 25 dictations.
//
//   bench_soak [dictations after the warm-up, 200] [warm-up, 25]
//
// The first two fifths of the warm-up are toggle and push-to-talk only, so the step that live
// typing's first runs add is seen on its own. The last line is
// `backend_growth_mb: <after warm-up> webkit_growth_mb: <after warm-up> exact: <n>/<n>`.
// Run it under scripts/lib/with-services.sh.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "lib/run.hpp"
#include "settings_store/settings_store.hpp"
#include "shell/gtk/gtk_desktop_seams.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "support/receiver_window.hpp"
#include "support/test_app.hpp"
#include "support/wav_file.hpp"
#include "whisper/models_catalogue.hpp"
// Last: Xlib's macros clash with the headers above.
#include "bench_support.hpp"

extern char** environ;

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using bench::Clock;

namespace {

constexpr const char* kPhrase = "Hello world";  // what the generated fixed model says
constexpr int kReplyFd = 3;                      // the application's answers to the page calls

// ---- the application side (bench_soak --app) ----

// One page call: {"name": …, "args": {…}} run in the main page through its bridge; the answer
// ("ok <json>" or "error <text>") goes back as one line.
void call_in_main_page(shell::gtk::GtkShell& sh, const std::string& call) {
  auto reply = [](const std::string& line) {
    const std::string out = line + "\n";
    (void)!::write(kReplyFd, out.data(), out.size());
  };
  WebKitWebView* view = sh.web_view("main");
  if (!view) return reply("error no main page");
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&args, "{sv}", "call", g_variant_new_string(call.c_str()));
  webkit_web_view_call_async_javascript_function(
      view,
      "const c = JSON.parse(call); return JSON.stringify((await window.__SAYLOOM__.invoke(c.name, c.args)) ?? null);",
      -1, g_variant_builder_end(&args), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        const std::string out = [&]() -> std::string {
          if (!value) return std::string("error ") + (error ? error->message : "no answer");
          char* text = jsc_value_to_string(value);
          std::string r = std::string("ok ") + (text ? text : "null");
          g_free(text);
          return r;
        }();
        if (error) g_error_free(error);
        if (value) g_object_unref(value);
        const std::string line = out + "\n";
        (void)!::write(kReplyFd, line.data(), line.size());
      },
      nullptr);
}

// The application as main() starts it (without the single-instance hand-off, so a user's running
// instance is left alone), plus a reader of page calls on standard input.
int run_app() {
  if (!shell::gtk::init_display()) return 1;
  std::atomic<shell::gtk::GtkShell*> shell{nullptr};
  std::thread([&shell] {
    std::string line;
    while (std::getline(std::cin, line)) {
      while (!shell.load()) std::this_thread::sleep_for(10ms);
      shell.load()->post_to_main([s = shell.load(), line] { call_in_main_page(*s, line); });
    }
  }).detach();
  return lib::run([&shell](runtime::Runtime& rt) {
    auto sh = std::make_unique<shell::gtk::GtkShell>(rt);
    shell::gtk::install_desktop_seams(*sh);
    shell = sh.get();
    return sh;
  });
}

// ---- the driver side ----

// The application's standard error, read as it grows.
class LogWatch {
public:
  explicit LogWatch(fs::path path) : path_(std::move(path)) {}
  // How many lines so far contain the marker.
  int count(const std::string& marker) {
    read();
    return counts_[marker];
  }
  // Waits until count(marker) reaches n.
  bool wait_for(const std::string& marker, int n, std::chrono::milliseconds timeout) {
    const auto until = Clock::now() + timeout;
    while (count(marker) < n) {
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }
  void watch(const std::string& marker) { counts_.emplace(marker, 0); }

private:
  void read() {
    std::ifstream in(path_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset_));
    std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    offset_ += chunk.size();
    partial_ += chunk;
    std::size_t start = 0;
    for (std::size_t nl; (nl = partial_.find('\n', start)) != std::string::npos; start = nl + 1) {
      const std::string_view line(partial_.data() + start, nl - start);
      for (auto& [marker, n] : counts_)
        if (line.find(marker) != std::string_view::npos) ++n;
    }
    partial_.erase(0, start);
  }
  fs::path path_;
  std::size_t offset_ = 0;
  std::string partial_;
  std::map<std::string, int> counts_;
};

constexpr const char* kStarted = "[Audio] Recording started, event emitted";
// The run has ended: delivered, its state freed and handed back, so a sample sees the backend at rest.
constexpr const char* kDone = "[Pipeline] Run ended";

struct App {
  pid_t pid = -1;
  int calls = -1;    // page calls, to the application's standard input
  int answers = -1;  // their answers
  std::string buffered;

  // Runs one page call; the answer line, or nothing on a time-out.
  std::optional<std::string> call(const nlohmann::json& c, std::chrono::milliseconds timeout = 10s) {
    const std::string line = c.dump() + "\n";
    if (::write(calls, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return std::nullopt;
    const auto until = Clock::now() + timeout;
    while (true) {
      if (const auto nl = buffered.find('\n'); nl != std::string::npos) {
        std::string answer = buffered.substr(0, nl);
        buffered.erase(0, nl + 1);
        return answer;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return std::nullopt;
      pollfd p{answers, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::read(answers, buf, sizeof buf);
      if (n <= 0) return std::nullopt;
      buffered.append(buf, static_cast<std::size_t>(n));
    }
  }
  bool set(const std::string& name, nlohmann::json args) {
    const auto answer = call({{"name", name}, {"args", std::move(args)}});
    if (answer && answer->starts_with("ok")) return true;
    std::fprintf(stderr, "%s: %s\n", name.c_str(), answer ? answer->c_str() : "no answer");
    return false;
  }
};

App start_app(const fs::path& log_path) {
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  // dup2 onto the same number would keep close-on-exec.
  const int reply = out[1] == kReplyFd ? ::fcntl(out[1], F_DUPFD_CLOEXEC, 10) : out[1];
  posix_spawn_file_actions_adddup2(&actions, reply, kReplyFd);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string exe = fs::read_symlink("/proc/self/exe").string();
  char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>("--app"), nullptr};
  App app;
  if (posix_spawn(&app.pid, exe.c_str(), &actions, nullptr, argv, environ) != 0) app.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (reply != out[1]) ::close(reply);
  app.calls = in[1];
  app.answers = out[0];
  return app;
}

void stop_app(App& app) {
  if (app.pid <= 0) return;
  ::kill(app.pid, SIGINT);
  const auto until = Clock::now() + 20s;
  int status = 0;
  while (::waitpid(app.pid, &status, WNOHANG) == 0) {
    if (Clock::now() > until) {
      ::kill(app.pid, SIGKILL);
      ::waitpid(app.pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(50ms);
  }
  app.pid = -1;
}

// ---- memory figures ----

std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double rss_mb(pid_t pid) {
  const std::string status = read_text("/proc/" + std::to_string(pid) + "/status");
  const auto at = status.find("VmRSS:");
  if (at == std::string::npos) return 0;
  return std::strtod(status.c_str() + at + 6, nullptr) / 1024.0;
}

// The web processes (WebKitWebProcess) below the application, in the order they started.
std::vector<pid_t> web_processes(pid_t root) {
  std::map<pid_t, std::pair<pid_t, std::string>> procs;  // pid -> (parent, name)
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    const std::string stat = read_text(e.path() / "stat");
    const auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const pid_t ppid = static_cast<pid_t>(std::strtol(stat.c_str() + close + 4, nullptr, 10));
    procs[std::stoi(name)] = {ppid, stat.substr(open + 1, close - open - 1)};
  }
  auto below = [&](pid_t p) {
    for (int depth = 0; depth < 8 && p > 1; ++depth) {
      p = procs.count(p) ? procs[p].first : 0;
      if (p == root) return true;
    }
    return false;
  };
  std::vector<pid_t> out;
  for (const auto& [pid, info] : procs)
    if (info.second.starts_with("WebKitWebProces") && below(pid)) out.push_back(pid);
  return out;
}

// Anonymous mappings of at least 8 MB resident (malloc's arena heaps, large buffers): count, MB.
std::pair<int, double> big_anonymous(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
  std::string line;
  bool anonymous = false;
  int n = 0;
  double mb = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < 17) {
      std::istringstream f(line);
      std::string range, perms, offset, dev, inode, path;
      f >> range >> perms >> offset >> dev >> inode >> path;
      anonymous = inode == "0" && (path.empty() || path == "[heap]");
    } else if (anonymous && line.starts_with("Rss:")) {
      const double r = std::strtod(line.c_str() + 4, nullptr) / 1024.0;
      if (r >= 8) ++n, mb += r;
    }
  }
  return {n, mb};
}

std::string load_average() {
  std::string l = read_text("/proc/loadavg");
  return l.substr(0, l.find(' '));
}

struct Sample {
  int dictations = 0;
  double backend = 0;
  std::vector<double> web;
  double web_total() const {
    double t = 0;
    for (double w : web) t += w;
    return t;
  }
};

Sample sample(pid_t app, int dictations) {
  Sample s{dictations, rss_mb(app), {}};
  for (pid_t w : web_processes(app)) s.web.push_back(rss_mb(w));
  const auto [regions, region_mb] = big_anonymous(app);
  std::printf("%10d %11.1f", dictations, s.backend);
  for (double w : s.web) std::printf(" %8.1f", w);
  std::printf("   big anonymous: %d = %.0f MB   load %s\n", regions, region_mb, load_average().c_str());
  std::fflush(stdout);
  return s;
}

// ---- the dictations ----

enum class Kind { Toggle, PushToTalk, Live, Silent };
const char* name_of(Kind k) {
  switch (k) {
    case Kind::Toggle: return "toggle";
    case Kind::PushToTalk: return "push-to-talk";
    case Kind::Live: return "live typing";
    case Kind::Silent: return "silence";
  }
  return "?";
}

// Toggle and push-to-talk first; then a mix with live typing and a silent one in every eight.
Kind kind_of(int i, int before_live) {
  if (i < before_live) return i % 2 ? Kind::PushToTalk : Kind::Toggle;
  static constexpr Kind cycle[] = {Kind::Live,   Kind::Toggle, Kind::PushToTalk, Kind::Live,
                                   Kind::Toggle, Kind::Live,   Kind::PushToTalk, Kind::Silent};
  return cycle[(i - before_live) % 8];
}

struct Driver {
  Display* display;
  App& app;
  LogWatch& log;
  fs::path speech, silence;
  std::string mode;
  bool live = false;

  bool configure(Kind k) {
    const std::string want_mode = k == Kind::PushToTalk ? "push_to_talk" : "toggle";
    const bool want_live = k == Kind::Live;
    if (want_mode != mode) {
      if (!app.set("set_recording_mode", {{"mode", want_mode}})) return false;
      mode = want_mode;
    }
    if (want_live != live) {
      if (!app.set("set_live_typing", {{"enabled", want_live}})) return false;
      live = want_live;
    }
    return true;
  }

  // Starts the recording; a press the application ignored (its last run still finishing) is
  // repeated.
  bool start(Kind k) {
    const int started = log.count(kStarted);
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (k == Kind::PushToTalk) bench::hotkey_down(display);
      else bench::press_hotkey(display);
      if (log.wait_for(kStarted, started + 1, 3s)) return true;
      if (k == Kind::PushToTalk) bench::hotkey_up(display);
    }
    return false;
  }

  // One dictation into a fresh receiver; whether exactly the expected text arrived.
  bool dictate(Kind k) {
    if (!configure(k)) return false;
    testing_support::ReceiverWindow receiver;
    if (!receiver.ready()) {
      std::fprintf(stderr, "the receiver window did not come up\n");
      return false;
    }
    const int done = log.count(kDone);
    if (!start(k)) {
      std::fprintf(stderr, "%s: the recording did not start\n", name_of(k));
      return false;
    }
    const fs::path& sound = k == Kind::Silent ? silence : speech;
    if (std::system(("paplay --device=mic '" + sound.string() + "'").c_str()) != 0) return false;
    if (k == Kind::PushToTalk) bench::hotkey_up(display);
    else bench::press_hotkey(display);
    if (!log.wait_for(kDone, done + 1, 120s)) {
      std::fprintf(stderr, "%s: the dictation did not complete\n", name_of(k));
      return false;
    }
    const std::string expected = k == Kind::Silent ? "" : kPhrase;
    const std::string got = expected.empty() ? receiver.text() : receiver.wait_for_text(expected, 10s);
    // Read once more: a second delivery would have landed by now.
    const std::string last = receiver.text();
    if (got == expected && last == expected) return true;
    std::fprintf(stderr, "%s: the receiver holds \"%s\", expected \"%s\"\n", name_of(k), last.c_str(),
                 expected.c_str());
    return false;
  }
};

int run_bench(int measured, int warmup) {
  Display* display = XOpenDisplay(nullptr);
  if (!display || !std::getenv("DISPLAY")) {
    std::fprintf(stderr, "bench_soak needs an X server and PulseAudio (run it under scripts/lib/with-services.sh)\n");
    return 1;
  }
  testing_support::TempDir root;
  ::setenv("XDG_DATA_HOME", (root.path() / "local").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root.path() / "roaming").c_str(), 1);
  ::setenv("SAYLOOM_LOG", "info", 1);
  ::setenv("SAYLOOM_LOG_STYLE", "never", 1);
  ::setenv("SAYLOOM_BACKEND_URL", "http://127.0.0.1:1", 1);  // loopback only; nothing listens there

  // The settings file and the generated fixed model as the application finds them at start.
  auto seeded = testing_support::tiny_whisper_settings();
  seeded.hotkey = "Ctrl+Shift+F9";
  seeded.recording_mode = "toggle";
  seeded.auto_paste = true;
  auto settings_file = settings::settings_path();
  auto models = whisper::models::models_dir();
  if (!settings_file || !models) return 1;
  fs::create_directories(settings_file->parent_path());
  std::ofstream(*settings_file) << settings::AppSettings::serialize(seeded);
  fs::create_directories(*models);
  fs::copy_file(SAYLOOM_FIXED_MODEL, *models / whisper::models::file_name(WhisperModelType::Tiny));

  const fs::path speech = root.path() / "speech.wav", silence = root.path() / "silence.wav";
  if (std::system(("espeak-ng -w '" + speech.string() + "' 'Please write this sentence into the window in front.'")
                      .c_str()) != 0)
    return 1;
  testing_support::write_wav16_mono(silence, std::vector<std::int16_t>(22050 * 2, 0), 22050);

  const fs::path log_path = root.path() / "sayloom.log";
  LogWatch log(log_path);
  for (const char* m : {kStarted, kDone, "Set-up complete", "[Preload] Engine cached successfully"}) log.watch(m);
  App app = start_app(log_path);
  if (app.pid <= 0) return 1;
  auto fail = [&](const char* what) {
    std::fprintf(stderr, "%s (the application's log: %s)\n", what, log_path.c_str());
    stop_app(app);
    return 1;
  };
  if (!log.wait_for("Set-up complete", 1, 90s)) return fail("the application did not start");
  if (!log.wait_for("[Preload] Engine cached successfully", 1, 90s)) return fail("the engine was not preloaded");
  // The main page answers once its bridge is up.
  bool page = false;
  for (auto until = Clock::now() + 60s; !page && Clock::now() < until;) {
    const auto answer = app.call({{"name", "get_recording_mode"}, {"args", nlohmann::json::object()}});
    page = answer && answer->starts_with("ok");
    if (!page) std::this_thread::sleep_for(200ms);
  }
  if (!page) return fail("the main page did not answer");
  // The pages settle (fonts, first frames) before the figures at rest.
  std::this_thread::sleep_for(5s);

  const int total = warmup + measured;
  const int before_live = std::max(1, warmup * 2 / 5);
  std::printf("%d dictations after a warm-up of %d (toggle and push-to-talk only for the first %d)\n", measured,
              warmup, before_live);
  std::printf("%10s %11s %8s ...\n", "dictations", "backend_mb", "web_mb");
  const Sample rest = sample(app.pid, 0);
  Driver driver{display, app, log, speech, silence, "toggle", false};
  std::optional<Sample> before_live_sample, after_warmup;
  std::map<Kind, std::pair<int, int>> exact;  // kind -> (exact, run)
  int exact_total = 0;
  for (int i = 0; i < total; ++i) {
    if (i == before_live) before_live_sample = sample(app.pid, i);
    const Kind k = kind_of(i, before_live);
    const bool ok = driver.dictate(k);
    exact[k].second++;
    if (ok) exact[k].first++, exact_total++;
    const int n = i + 1;
    if (n == warmup) after_warmup = sample(app.pid, n);
    else if (n % 25 == 0 && n != total) (void)sample(app.pid, n);
  }
  const Sample end = sample(app.pid, total);
  stop_app(app);
  XCloseDisplay(display);
  if (!after_warmup) after_warmup = rest;
  if (!before_live_sample) before_live_sample = rest;

  for (const auto& [k, counts] : exact) std::printf("%s: %d/%d exact\n", name_of(k), counts.first, counts.second);
  std::printf("backend at rest %.1f MB, after toggle and push-to-talk %.1f MB, after the warm-up with live typing %.1f MB\n",
              rest.backend, before_live_sample->backend, after_warmup->backend);
  std::printf("live_step_mb: %.1f (the backend from the last dictation before live typing to the end of the warm-up)\n",
              after_warmup->backend - before_live_sample->backend);
  std::printf("backend_growth_mb: %.1f webkit_growth_mb: %.1f exact: %d/%d\n", end.backend - after_warmup->backend,
              end.web_total() - after_warmup->web_total(), exact_total, total);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--app") return run_app();
  const int measured = argc > 1 ? std::atoi(argv[1]) : 200;
  const int warmup = argc > 2 ? std::atoi(argv[2]) : 25;
  if (measured < 1 || warmup < 1) {
    std::fprintf(stderr, "usage: bench_soak [dictations after the warm-up] [warm-up dictations]\n");
    return 2;
  }
  return run_bench(measured, warmup);
}
