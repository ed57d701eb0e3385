#pragma once
// Runs the GTK shell on test pages under the X server of the test run: the pages report back
// through the command "test_report", take their inputs from "test_params", and the loop ends once
// every expected report has arrived (or the time-out passes).
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "settings/app_settings.hpp"

#include "shell/app_callbacks.hpp"
#include "shell/app_context.hpp"
#include "shell/command_table.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "support/no_update_feed.hpp"
#include "support/services.hpp"
#include "support/test_app.hpp"
#include "support/test_pages.hpp"
#include "support/text_contrast.hpp"
#include "whisper/models_catalogue.hpp"
#include "whisper/models_startup.hpp"

namespace testing_support {

struct Report {
  std::string window;
  nlohmann::json body;
};

// Marks the onboarding as done in the page's own storage and loads the page again.
inline constexpr const char* kPastOnboarding =
    "localStorage.setItem('sayloom-onboarding-complete', 'true'); location.reload();";

class ShellHarness {
public:
  ShellHarness() : shell_(std::make_unique<shell::gtk::GtkShell>(app.rt())) {}
  // A dictation run still finishing (its completion events after the page has seen the result)
  // talks to this shell: it ends before the shell goes.
  ~ShellHarness() {
    for (int i = 0; i < 3000 && app.state().pipeline_in_flight.load(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  TestApp app;

  // A context of the test pages, one window per (label, page).
  std::shared_ptr<shell::AppContext> test_context(const std::vector<std::pair<std::string, std::string>>& windows,
                                                  std::string web_service = "https://web.test") {
    auto in = config::build_inputs();
    in.origins.web_service = std::move(web_service);
    in.assets = &test_page_tables();
    auto ctx = std::make_shared<shell::AppContext>(*config::generate_context(in));
    ctx->windows.clear();
    for (const auto& [label, page] : windows) {
      shell::WindowConfig w;
      w.label = label;
      w.url = page;
      w.title = label;
      w.width = 400;
      w.height = 300;
      ctx->windows.push_back(w);
    }
    return ctx;
  }

  shell::gtk::GtkShell& shell() { return *shell_; }

  // What "test_params" answers, by window label (the entry "" for any window).
  std::map<std::string, nlohmann::json> params;
  // Test-only command rows, tried before the application's table.
  shell::CommandTable test_rows;
  // Extra commands handled by the test: return true when handled (and replied).
  std::function<bool(shell::CommandCall&)> extra;
  // Called after each report, on the main thread.
  std::function<void(const Report&)> on_report;
  // Called on the main thread once the loop runs (the set-up routine's place).
  std::function<void(const shell::AppHandle&)> on_setup;
  std::size_t expected_reports = 1;
  // What launch at login starts the executable with.
  std::vector<std::string> autostart_args;

  std::vector<Report> reports;
  bool timed_out = false;

  void run(std::shared_ptr<const shell::AppContext> ctx, std::chrono::seconds timeout = std::chrono::seconds(30)) {
    shell::ShellBuilder b;
    b.managed_state = app.handle().state_ptr;
    b.autostart_args = autostart_args;
    b.menu_listeners.push_back(shell::handle_menu_event);
    b.invoke_handler = [this](const shell::AppHandle& h, shell::CommandCall call) {
      if (call.name == "test_report") {
        reports.push_back({call.window_label, call.args});
        call.reply(nlohmann::json(nullptr));
        if (on_report) on_report(reports.back());
        if (reports.size() >= expected_reports) shell_->exit(0);
        return;
      }
      if (call.name == "test_params") {
        auto it = params.find(call.window_label);
        if (it == params.end()) it = params.find("");
        call.reply(it == params.end() ? nlohmann::json::object() : it->second);
        return;
      }
      if (extra && extra(call)) return;
      if (shell::dispatch(test_rows, h, call)) return;
      shell::invoke_handler(h, std::move(call));
    };
    guint timeout_source = 0;
    b.setup = [this, timeout, &timeout_source](const shell::AppHandle&) -> Result<void> {
      timeout_source = g_timeout_add_seconds(
          static_cast<guint>(timeout.count()),
          [](gpointer self) -> gboolean {
            auto* h = static_cast<ShellHarness*>(self);
            h->timed_out = true;
            h->shell_->exit(1);
            return G_SOURCE_REMOVE;
          },
          this);
      if (on_setup) on_setup(shell_->handle());
      return {};
    };
    auto r = shell_->run(std::move(b), with_local_update_feed(std::move(ctx)));
    // The next test's loop must not run this harness's time limit after it has gone.
    if (timeout_source && !timed_out) g_source_remove(timeout_source);
    ASSERT_TRUE(r.has_value()) << r.error().display();
  }

  // Runs a script in a window's page; callable from any thread.
  void evaluate(const char* script, const char* label = "main") {
    shell_->post_to_main([this, script, label] {
      webkit_web_view_evaluate_javascript(shell_->web_view(label), script, -1, nullptr, nullptr, nullptr, nullptr,
                                          nullptr);
    });
  }

  // Runs the script in the main window whenever its page has finished loading (again after a
  // reload the script asks for).
  void run_on_main_page(std::string script) {
    main_script_ = std::move(script);
    shell_->set_page_served_observer([this](const std::string& key, const std::string&) {
      if (key != "/index.html") return;
      WebKitWebView* view = shell_->web_view("main");
      g_signal_handlers_disconnect_matched(view, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
      g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent e, gpointer self) {
                         if (e != WEBKIT_LOAD_FINISHED) return;
                         const std::string& script = static_cast<ShellHarness*>(self)->main_script_;
                         webkit_web_view_evaluate_javascript(v, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                             nullptr);
                       }),
                       this);
    });
  }

  // An asynchronous page script that first marks the onboarding as done (loading the page again
  // once), then runs body with the bridge as S.
  static std::string past_onboarding(const std::string& body) {
    return R"JS((async () => {
  if (localStorage.getItem("sayloom-onboarding-complete") !== "true") {
    localStorage.setItem("sayloom-onboarding-complete", "true");
    location.reload();
    return;
  }
  const S = window.__SAYLOOM__;
)JS" + body + "\n})();";
  }

  // Runs the main loop for a while from inside a callback (waits without blocking the pages).
  static void pump(std::chrono::milliseconds d) {
    const auto end = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < end) {
      while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Runs the main loop until done() holds or the time passes; whether it holds.
  // Saves what a window shows as <name>.png in the test artefacts folder.
  static void save_window_shot(GtkWindow* win, const std::string& name) {
    int w = 0, h = 0;
    gtk_window_get_size(win, &w, &h);
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(GTK_WIDGET(win)), 0, 0, w, h);
    if (!shot) return;
    const char* dir = std::getenv("SAYLOOM_TEST_ARTIFACTS");
    const auto out = std::filesystem::path(dir ? dir : ".") / (name + ".png");
    gdk_pixbuf_save(shot, out.c_str(), "png", nullptr, nullptr);
    g_object_unref(shot);
  }

  // Answers a page's "test_shot": saves the main window under the name the page gives and notes
  // it. False for any other command.
  bool answer_shot(shell::CommandCall& call, std::vector<std::string>& shots) {
    if (call.name != "test_shot") return false;
    const std::string name = call.args.value("name", "");
    save_window_shot(shell().window("main"), name);
    shots.push_back(name);
    call.reply(nlohmann::json(nullptr));
    return true;
  }

  // Answers a page's "test_contrast" {name, x, y, w, h}: how the text in that rectangle of the main
  // window (page pixels) contrasts with its background, read from the window's pixels; notes the
  // answer under the name. False for any other command.
  bool answer_contrast(shell::CommandCall& call, nlohmann::json& seen) {
    if (call.name != "test_contrast") return false;
    GtkWindow* win = shell().window("main");
    int ww = 0, wh = 0;
    gtk_window_get_size(win, &ww, &wh);
    const auto arg = [&](const char* key) { return static_cast<int>(std::lround(call.args.value(key, 0.0))); };
    const int x = std::clamp(arg("x"), 0, ww), y = std::clamp(arg("y"), 0, wh);
    const int w = std::clamp(arg("w"), 0, ww - x), h = std::clamp(arg("h"), 0, wh - y);
    nlohmann::json answer = {{"ratio", 0.0}};
    GdkPixbuf* shot = w > 0 && h > 0 ? gdk_pixbuf_get_from_window(gtk_widget_get_window(GTK_WIDGET(win)), x, y, w, h) : nullptr;
    if (shot) {
      const auto c = text_contrast(gdk_pixbuf_get_pixels(shot), gdk_pixbuf_get_rowstride(shot),
                                   gdk_pixbuf_get_n_channels(shot), 0, 0, w, h);
      char colours[32];
      std::snprintf(colours, sizeof colours, "#%06x on #%06x", c.text, c.background);
      answer = {{"ratio", c.ratio}, {"colours", colours}};
      g_object_unref(shot);
    }
    seen[call.args.value("name", "")] = answer;
    call.reply(answer);
    return true;
  }

  // The generated fixed model in the models folder as the multilingual tiny model, selected in
  // these settings (written as the settings file) and loaded.
  void load_fixed_tiny_model(settings::AppSettings seeded) {
    auto models = whisper::models::models_dir();
    ASSERT_TRUE(models);
    std::filesystem::copy_file(SAYLOOM_FIXED_MODEL, *models / whisper::models::file_name(WhisperModelType::Tiny));
    seeded.asr_engine = AsrEngineKind::Whisper;
    seeded.selected_model = WhisperModelType::Tiny;
    auto loaded = app.load_seeded_settings(seeded);
    ASSERT_TRUE(loaded) << loaded.error().display();
    whisper::models::auto_load_model(app.handle());
    ASSERT_TRUE(app.state().model_path.get().has_value());
  }

  static bool pump_until(const std::function<bool()>& done,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

private:
  // The main page checks for an update once it has loaded. The check goes to a stand-in feed on
  // loopback that has none (204), so no test reaches the built-in web service and no failed check
  // covers the page in screenshots; a test that brings its own feed keeps it.
  std::shared_ptr<const shell::AppContext> with_local_update_feed(std::shared_ptr<const shell::AppContext> ctx) {
    const std::string built_in = ctx->origins.web_service + "/api/updates/";
    if (std::none_of(ctx->updater.endpoints.begin(), ctx->updater.endpoints.end(),
                     [&](const std::string& e) { return e.starts_with(built_in); }))
      return ctx;
    if (!update_feed_) update_feed_ = std::make_unique<NoUpdateFeed>();
    auto local = std::make_shared<shell::AppContext>(*ctx);
    local->updater.endpoints = {update_feed_->endpoint()};
    local->updater.ca_file = update_feed_->ca_file();
    return local;
  }

  std::unique_ptr<shell::gtk::GtkShell> shell_;
  std::unique_ptr<NoUpdateFeed> update_feed_;
  std::string main_script_;
};

#define SAYLOOM_REQUIRE_DISPLAY() SAYLOOM_REQUIRE_SERVICE(shell::gtk::init_display(), "X display")

}  // namespace testing_support
