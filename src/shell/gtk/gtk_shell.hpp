#pragma once
// The desktop shell on GTK 3 and WebKitGTK: GTK's main loop on the main thread, one window with a
// webview per configured window, the embedded pages served from our own scheme under a fresh
// content-security policy per load, the command bridge and the capability-checked facilities.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/single_instance.hpp"
#include "platform/url_opener.hpp"
#include "shell/app_context.hpp"
#include "shell/facilities.hpp"
#include "shell/shell.hpp"
#include "updater/installation.hpp"

namespace runtime {
class Runtime;
}

namespace shell::gtk {

// Opens the X display for GTK. False when there is none (no DISPLAY, or it cannot be reached).
bool init_display();

class GtkShell : public Shell {
public:
  explicit GtkShell(runtime::Runtime& rt);
  ~GtkShell() override;

  Result<void> run(ShellBuilder builder, std::shared_ptr<const AppContext> context) override;
  void emit(const std::string& event, const nlohmann::ordered_json& payload) override;
  void post_to_main(std::function<void()> fn) override;
  void exit(int status) override;
  AppHandle handle() override;
  void deliver_menu_event(const std::string& menu_id) override;

  // Launches forwarded by later instances reach the builder's second-instance handler.
  void set_single_instance(std::unique_ptr<platform::SingleInstance> instance) { instance_ = std::move(instance); }
  // Opens a window of its own after start (the pill). Main thread only.
  GtkWindow* open_window(const WindowConfig& cfg);
  // Close requests of the window go to the handler instead of ending the application.
  void set_close_handler(const std::string& label, std::function<void()> on_close);
  // Work queued for this shell runs only while this token holds.
  std::weak_ptr<int> alive_token() const { return alive_; }

  int exit_status() const { return exit_status_; }
  // Called with the key and the policy of every HTML page served (tests compare nonces).
  void set_page_served_observer(std::function<void(const std::string& key, const std::string& policy)> fn) {
    page_served_ = std::move(fn);
  }
  // The folder the updater replaces and restarts from (tests point it elsewhere), and its seams.
  void set_updater_installation(updater::Installation installation, updater::InstallHooks hooks = {}) {
    updater_installation_ = std::move(installation);
    updater_hooks_ = std::move(hooks);
  }
  // The window and webview of a label; null when there is none. Main thread only.
  GtkWindow* window(const std::string& label) const;
  WebKitWebView* web_view(const std::string& label) const;

  struct PageWindow;

private:
  void create_web_context();
  PageWindow* create_window(const WindowConfig& cfg);
  void add_desktop_facilities();
  static void serve_page_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager* m, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer page);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  void handle_message(PageWindow& page, const std::string& message, JSCContext* js, WebKitScriptMessageReply* reply);

  runtime::Runtime& runtime_;
  ShellBuilder builder_;
  std::shared_ptr<const AppContext> context_;
  state::SharedAppState state_;
  FacilityRouter facilities_;
  updater::Installation updater_installation_ = updater::Installation::current();
  updater::InstallHooks updater_hooks_;
  WebKitWebContext* web_context_ = nullptr;
  std::map<std::string, std::unique_ptr<PageWindow>> windows_;
  int exit_status_ = 0;
  std::unique_ptr<platform::SingleInstance> instance_;
  std::function<void(const std::string&, const std::string&)> page_served_;
  // Work posted to the main loop runs only while this shell lives (tests run several in turn).
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace shell::gtk
