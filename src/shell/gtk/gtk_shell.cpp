/*
 * Runs the GTK main loop that hosts the application's web pages. Each labelled window is a WebKit
 * view that loads its assets through a custom URI scheme, gets the bridge script injected, and
 * routes page calls either to the command handler or to named facilities. run registers the
 * facilities, the web context and the configured windows, posts the set-up routine, installs
 * stop-signal and second-instance handling, and then blocks in gtk_main until exit quits it. Work
 * coming from other threads reaches GTK through post_to_main, which drops a task once alive_ has
 * been reset. Call results go back to pages as JSON text envelopes, while events and channel
 * messages are sent as evaluated scripts.
 */
#include "shell/gtk/gtk_shell.hpp"

#include <glib-unix.h>
#include <libsoup/soup.h>

#include <csignal>

#include <mutex>
#include <thread>

#include "logging/logger.hpp"
#include "platform/autostart.hpp"
#include "runtime/runtime.hpp"
#include "settings_store/settings_store.hpp"
#include "shell/content_policy.hpp"
#include "shell/gtk/bridge_script.hpp"
#include "shell/page_origin.hpp"
#include "shell/page_restarts.hpp"
#include "shell/updater_facility.hpp"
#include "tray/tray.hpp"

namespace shell::gtk {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {
const logging::Target log{"sayloom_lib::shell"};

// What goes to a page keeps its keys in the order they were written (records in field order).
std::string dump(const ordered_json& j) { return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace); }
// Every window's class and icons, so that task bars and window switchers show the desktop entry's
// name and icon set instead of the executable's name and a generic icon. Set once per process.
void set_window_identity() {
  static std::once_flag once;
  std::call_once(once, [] {
    gdk_set_program_class(kWindowClass);
    GList* icons = nullptr;
    for (const auto& icon : tray::app_icon_sizes()) {
      // An X property holds at most 256 K values, so GDK drops a 512 x 512 icon: sizes up to 256 go.
      if (icon.size > 256) continue;
      // gdk_pixbuf_new_from_data borrows the pixel buffer without copying it, so the image lives
      // on the heap and is deleted by the pixbuf's destroy callback. Rows are packed at 4 bytes
      // per pixel.
      auto* image = new tray::TrayImage(tray::draw_emblem(icon.size, false));
      GdkPixbuf* pb = gdk_pixbuf_new_from_data(
          image->rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, image->width, image->height, image->width * 4,
          [](guchar*, gpointer img) { delete static_cast<tray::TrayImage*>(img); }, image);
      icons = g_list_append(icons, pb);
    }
    // GTK keeps its own copy of the list and its own references to the pixbufs, so this list and
    // its references can be released immediately.
    gtk_window_set_default_icon_list(icons);
    g_list_free_full(icons, g_object_unref);
  });
}
}  // namespace

// One per label, owned by windows_ through a unique_ptr. Signal handlers receive its address,
// which stays fixed however the map changes. An empty on_close means that closing the window ends
// the application.
struct GtkShell::PageWindow {
  GtkShell* shell = nullptr;
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::function<void()> on_close;
  PageRestarts restarts;
};

// GDK is limited to X11 before initialization; gtk_init_check reports false instead of aborting
// when no display can be opened.
bool init_display() {
  gdk_set_allowed_backends("x11");
  return gtk_init_check(nullptr, nullptr);
}

GtkShell::GtkShell(runtime::Runtime& rt) : runtime_(rt) {}

namespace {
// Links leave through the desktop's opener as one argument of xdg-open, never through a shell.
std::expected<void, std::string> open_link(const std::string& url) {
  return platform::url_opener()->open({"xdg-open", url});
}
}  // namespace

GtkShell::~GtkShell() {
  // alive_ is reset first, so that tasks still queued through post_to_main become no-ops instead
  // of touching a half-destroyed shell.
  alive_.reset();
  for (auto& [label, page] : windows_)
    if (page->window) gtk_widget_destroy(page->window);
  windows_.clear();
  if (web_context_) g_object_unref(web_context_);
}

AppHandle GtkShell::handle() { return AppHandle{state_, this, &runtime_}; }

// Returns null for an unknown label.
GtkWindow* GtkShell::window(const std::string& label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : GTK_WINDOW(it->second->window);
}

WebKitWebView* GtkShell::web_view(const std::string& label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second->view;
}

void GtkShell::post_to_main(std::function<void()> fn) {
  // The task is wrapped on the heap together with a weak reference to alive_. The idle source runs
  // it once (G_SOURCE_REMOVE), and then its destroy notify deletes the wrapper. The task runs only
  // if the shell still exists when the loop gets to it.
  auto* heap = new std::function<void()>([alive = std::weak_ptr<int>(alive_), fn = std::move(fn)] {
    if (alive.lock()) fn();
  });
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        runtime::run_guarded(*static_cast<std::function<void()>*>(data), "main thread");
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// The quit is posted, so it can be requested from any thread or from a signal source, and it is
// skipped unless a main loop is running.
void GtkShell::exit(int status) {
  exit_status_ = status;
  post_to_main([] {
    if (gtk_main_level() > 0) gtk_main_quit();
  });
}

void GtkShell::deliver_menu_event(const std::string& menu_id) {
  post_to_main([this, menu_id] {
    // Listeners are called in order on the main thread, each with a fresh handle.
    for (const auto& listener : builder_.menu_listeners) listener(handle(), menu_id);
  });
}

GtkWindow* GtkShell::open_window(const WindowConfig& cfg) {
  // A label that already exists gets its existing window back; no second window is created.
  if (windows_.contains(cfg.label)) return window(cfg.label);
  return GTK_WINDOW(create_window(cfg)->window);
}

void GtkShell::set_close_handler(const std::string& label, std::function<void()> on_close) {
  // Does nothing for an unknown label. Passing an empty function makes closing that window end the
  // application again.
  if (auto it = windows_.find(label); it != windows_.end()) it->second->on_close = std::move(on_close);
}

void GtkShell::emit(const std::string& event, const ordered_json& payload) {
  // For emit("ready", {"n":1}) the script is window.__SAYLOOM_EVENT__ &&
  // window.__SAYLOOM_EVENT__("ready", {"n":1}); where the guard skips pages in which the bridge
  // has not defined the hook. It is evaluated in every window.
  const std::string script = "window.__SAYLOOM_EVENT__ && window.__SAYLOOM_EVENT__(" + dump(ordered_json(event)) +
                             ", " + dump(payload) + ");";
  post_to_main([this, script] {
    for (auto& [label, page] : windows_)
      webkit_web_view_evaluate_javascript(page->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                          nullptr);
  });
}

Result<void> GtkShell::run(ShellBuilder builder, std::shared_ptr<const AppContext> context) {
  builder_ = std::move(builder);
  context_ = std::move(context);
  state_ = builder_.managed_state;
  // gtk_init_check may already have been called through init_display; calling it again does no
  // harm.
  if (!gtk_init_check(nullptr, nullptr)) return fail(AppError::io("no display available"));
  set_window_identity();
  add_portable_facilities(facilities_, context_);
  add_updater_facilities(facilities_, context_, runtime_, updater_installation_, updater_hooks_);
  add_desktop_facilities();
  create_web_context();
  // The windows exist before the set-up routine runs, so that it can already hide them.
  for (const auto& cfg : context_->windows) create_window(cfg);

  Result<void> setup_result;
  // setup_result is captured by reference, and run does not return before the loop ends. The
  // routine runs as an early idle task once gtk_main starts, and a failure quits the loop so that
  // its error becomes run's result.
  post_to_main([this, &setup_result] {
    if (!builder_.setup) return;
    setup_result = builder_.setup(handle());
    if (!setup_result) {
      log()->error("Set-up failed: {}", setup_result.error().display());
      gtk_main_quit();
    }
  });
  // Ctrl+C and SIGTERM end the loop like a quit, so the process stops cleanly.
  const auto on_stop_signal = +[](gpointer self) -> gboolean {
    log()->info("Received a stop signal, shutting down");
    static_cast<GtkShell*>(self)->exit(0);
    return G_SOURCE_CONTINUE;
  };
  // Both sources stay in place for the whole loop and are removed as soon as gtk_main returns.
  const guint sigint_source = g_unix_signal_add(SIGINT, on_stop_signal, this);
  const guint sigterm_source = g_unix_signal_add(SIGTERM, on_stop_signal, this);
  if (instance_ && builder_.on_second_instance) {
    // The listener may be called off the main thread, so it checks alive_ and then posts the
    // actual handling.
    instance_->listen([this, alive = std::weak_ptr<int>(alive_)](platform::Launch launch) {
      if (!alive.lock()) return;
      post_to_main([this, launch = std::move(launch)] { builder_.on_second_instance(handle(), launch.args, launch.cwd); });
    });
  }
  gtk_main();
  g_source_remove(sigint_source);
  g_source_remove(sigterm_source);
  // Destroying every window here, while GTK is still usable, is why the destructor may later find
  // an empty map.
  for (auto& [label, page] : windows_)
    if (page->window) gtk_widget_destroy(page->window);
  windows_.clear();
  // Let the destroyed views finish their teardown before the loop is left for good.
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  // Success when there was no set-up routine or it succeeded; the exit status is not part of this
  // result.
  return setup_result;
}

// Without a data directory, the null paths leave WebKit to its default storage. The scheme is
// marked secure and CORS-enabled so that pages loaded from it run in a secure context and can
// fetch from it.
void GtkShell::create_web_context() {
  std::string base;
  if (auto dir = settings::data_dir()) base = (*dir / "webview").string();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", base.empty() ? nullptr : base.c_str(), "base-cache-directory",
      base.empty() ? nullptr : (base + "/cache").c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  const std::string scheme(kPageScheme);
  webkit_web_context_register_uri_scheme(web_context_, scheme.c_str(), serve_page_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

GtkShell::PageWindow* GtkShell::create_window(const WindowConfig& cfg) {
  auto page = std::make_unique<PageWindow>();
  page->shell = this;
  page->label = cfg.label;

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Injected only into the top frame and at document start, so window.__SAYLOOM__ exists before
  // the page's own scripts run.
  WebKitUserScript* bridge = webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, bridge);
  webkit_user_script_unref(bridge);
  // Messages posted to "sayloom" arrive with a reply object. The handler's data is the PageWindow,
  // whose address stays valid while it is held in windows_.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "sayloom", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::sayloom", G_CALLBACK(on_script_message),
                   page.get());

  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager", content, nullptr));
  g_object_unref(content);
  WebKitSettings* ws = webkit_web_view_get_settings(view);
  webkit_settings_set_javascript_can_open_windows_automatically(ws, FALSE);
  webkit_settings_set_enable_developer_extras(ws, FALSE);
  // Page console lines would end up on stderr beside the log; they may hold what a page was given.
  webkit_settings_set_enable_write_console_messages_to_stdout(ws, FALSE);
  // The pages are small and paint cheaply on the CPU. Composited through GL on a software
  // renderer (Mesa's llvmpipe, as in virtual machines), the web processes crashed within minutes
  // of animation and events and each held about 100 MB more.
  webkit_settings_set_hardware_acceleration_policy(ws, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  // A crashed web process leaves a blank window; loading the page again starts a new process, and
  // the page asks the backend for its state as at start-up.
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView* v, WebKitWebProcessTerminationReason reason, gpointer data) {
                     auto* page = static_cast<PageWindow*>(data);
                     // A stop requested through the API is deliberate and is never reloaded. When
                     // restarts refuses, the window is left blank.
                     if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
                     const char* why =
                         reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit" : "crashed";
                     if (!page->restarts.allow(PageRestarts::Clock::now())) {
                       log()->error("The {} window's web process {} again; the page is not loaded again",
                                    page->label, why);
                       return;
                     }
                     log()->error("The {} window's web process {}; loading the page again", page->label, why);
                     webkit_web_view_reload(v);
                   }),
                   page.get());
  page->view = view;

  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(win), cfg.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(win), cfg.width, cfg.height);
  // Minimum-size hints are set only when at least one minimum is given.
  if (cfg.min_width > 0 || cfg.min_height > 0) {
    GdkGeometry geometry{};
    geometry.min_width = cfg.min_width;
    geometry.min_height = cfg.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(win), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_decorated(GTK_WINDOW(win), cfg.decorations);
  gtk_window_set_resizable(GTK_WINDOW(win), cfg.resizable);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(win), cfg.skip_taskbar);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(win), cfg.skip_taskbar);
  gtk_window_set_keep_above(GTK_WINDOW(win), cfg.always_on_top);
  gtk_window_set_accept_focus(GTK_WINDOW(win), cfg.focus);
  gtk_window_set_focus_on_map(GTK_WINDOW(win), cfg.focus);
  if (cfg.transparent) {
    // An ARGB visual and a clear page background: only what the page draws is seen.
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(win))) gtk_widget_set_visual(win, rgba);
    gtk_widget_set_app_paintable(win, TRUE);
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  // A fixed-size window has its view requested at the configured size, so it cannot be shrunk
  // below that.
  if (!cfg.resizable) gtk_widget_set_size_request(GTK_WIDGET(view), cfg.width, cfg.height);
  if (cfg.center) gtk_window_set_position(GTK_WINDOW(win), GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));
  // A window with a close handler leaves the decision to it; any other closing ends the application.
  g_signal_connect(win, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* page = static_cast<PageWindow*>(data);
                     if (page->on_close) page->on_close();
                     else page->shell->exit(0);
                     // Returning TRUE stops GTK's default handling, so a close request never
                     // destroys the window itself.
                     return TRUE;
                   }),
                   page.get());
  page->window = win;

  webkit_web_view_load_uri(view, page_url(cfg.url).c_str());
  gtk_widget_show(GTK_WIDGET(view));
  // A hidden window is still realized, so its GdkWindow exists for input shaping, raising and
  // position queries before it is first shown.
  if (cfg.visible) gtk_widget_show(win);
  else gtk_widget_realize(win);

  auto* raw = page.get();
  windows_[cfg.label] = std::move(page);
  return raw;
}

void GtkShell::serve_page_request(WebKitURISchemeRequest* request, gpointer data) {
  // A request whose asset is missing, or any request at all when there is no asset source,
  // finishes with a NOT_FOUND error.
  auto* self = static_cast<GtkShell*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const std::string key = asset_key_of(path ? path : "/");
  std::optional<std::string> bytes;
  if (self->context_->assets) bytes = self->context_->assets->get(key);
  if (!bytes) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No page asset %s", key.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  const std::string type = content_type_of(key);
  if (type.starts_with("text/html")) {
    // Every load of a page gets new nonces and so a policy of its own.
    auto page = prepare_page(std::move(*bytes), self->context_->content_security_policy,
                             self->context_->assets->script_hashes(),
                             self->context_->assets->inline_script_hashes(key), random_nonce);
    bytes = std::move(page.html);
    soup_message_headers_append(headers, "Content-Security-Policy", page.policy.c_str());
    if (self->page_served_) self->page_served_(key, page.policy);
  }
  GBytes* gbytes = g_bytes_new(bytes->data(), bytes->size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(gbytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(bytes->size()));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  // Parameters are dropped from the type: "text/html; charset=utf-8" becomes "text/html".
  // g_bytes_new copies the body, so the local string can go out of scope.
  const std::string mime = type.substr(0, type.find(';'));
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // The response has been handed to WebKit, which holds its own references, so the local ones are
  // dropped here.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(gbytes);
}

gboolean GtkShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer) {
  // Other decisions, such as responses, return FALSE so that WebKit applies its default.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = raw ? raw : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // A new-window request never opens a view. An openable link goes to the desktop opener
    // instead, and anything else is only logged.
    webkit_policy_decision_ignore(decision);
    if (is_openable_link(uri)) {
      if (auto r = open_link(uri); !r) log()->warn("Could not open a link: {}", r.error());
    } else {
      log()->warn("Refused to open a link that is not https");
    }
    return TRUE;
  }
  // Plain navigation stays within the application's own page URIs; any other target is ignored.
  if (is_embedded_page_uri(uri)) {
    webkit_policy_decision_use(decision);
  } else {
    log()->warn("Blocked navigation away from the application's pages");
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

namespace {

// One pending answer to a page's call; answered once, on the main thread.
struct PendingReply {
  // Holds its own references to the reply and the JS context, and releases them when the last
  // shared_ptr to it is dropped.
  WebKitScriptMessageReply* reply;
  JSCContext* js;
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), js(JSC_CONTEXT(g_object_ref(c))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(js);
  }
  void answer(const std::expected<ordered_json, std::string>& a) {
    // A success becomes {"ok":true,"value":...} and a failure becomes {"ok":false,"error":"..."}.
    const ordered_json envelope =
        a ? ordered_json{{"ok", true}, {"value", *a}} : ordered_json{{"ok", false}, {"error", a.error()}};
    // As text: a reply object crossing to the web process loses its key order; the page parses it.
    JSCValue* value = jsc_value_new_string(js, dump(envelope).c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }
};

}  // namespace

gboolean GtkShell::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                     gpointer data) {
  auto* page = static_cast<PageWindow*>(data);
  std::string message;
  // A message that is not a string becomes empty text, which then fails to parse and is answered
  // as a malformed call. Returning TRUE tells WebKit that the reply is dealt with here.
  if (jsc_value_is_string(value)) {
    char* s = jsc_value_to_string(value);
    message = s ? s : "";
    g_free(s);
  }
  page->shell->handle_message(*page, message, jsc_value_get_context(value), reply);
  return TRUE;
}

void GtkShell::handle_message(PageWindow& page, const std::string& message, JSCContext* js,
                              WebKitScriptMessageReply* reply) {
  auto pending = std::make_shared<PendingReply>(reply, js);
  const char* uri = webkit_web_view_get_uri(page.view);
  // The check uses the view's current URI, so a page that has left the application's own pages is
  // refused.
  const bool embedded = uri && is_embedded_page_uri(uri);
  if (!embedded) {
    pending->answer(std::unexpected("calls are accepted only from the application's own pages"));
    return;
  }
  // allow_exceptions is false, so bad JSON gives a discarded value, which is not an object. A
  // valid call looks like {"kind":"invoke","name":"save","args":{...}}, where args defaults to an
  // empty object.
  json m = json::parse(message, nullptr, false);
  if (!m.is_object() || !m.value("kind", json()).is_string()) {
    pending->answer(std::unexpected("malformed call"));
    return;
  }
  const std::string kind = m["kind"];
  if (kind == "invoke" && m.value("name", json()).is_string()) {
    CommandCall call;
    call.window_label = page.label;
    call.name = m["name"];
    call.args = m.value("args", json::object());
    // This handler runs on the main thread. A reply given on that thread answers at once, and a
    // reply given on any other thread is posted back to the main thread first.
    const auto main_thread = std::this_thread::get_id();
    call.reply = [this, pending, main_thread](std::expected<ordered_json, std::string> answer) {
      if (std::this_thread::get_id() == main_thread) pending->answer(answer);
      else post_to_main([pending, answer = std::move(answer)] { pending->answer(answer); });
    };
    if (builder_.invoke_handler) builder_.invoke_handler(handle(), std::move(call));
    else pending->answer(std::unexpected("no command handler"));
    return;
  }
  if (kind == "facility" && m.value("facility", json()).is_string() && m.value("operation", json()).is_string()) {
    FacilityCall call{page.label, embedded, m["facility"], m["operation"], m.value("args", json::object()), {}};
    // A channel is set up only when the call carries an unsigned number under "channel". Its
    // script is evaluated only while the view still belongs to a window in windows_.
    if (m.value("channel", json()).is_number_unsigned()) {
      // Messages of the call go to the page that made it, in the order they were sent.
      const std::string prefix = "window.__SAYLOOM_CHANNEL__ && window.__SAYLOOM_CHANNEL__(" +
                                 std::to_string(m["channel"].get<std::uint64_t>()) + ", ";
      call.channel = [this, view = page.view, prefix](const ordered_json& message) {
        const std::string script = prefix + dump(message) + ");";
        post_to_main([this, view, script] {
          for (auto& [label, p] : windows_)
            if (p->view == view)
              webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                  nullptr);
        });
      };
    }
    const auto main_thread = std::this_thread::get_id();
    facilities_.call(context_->capability, call, [this, pending, main_thread](FacilityAnswer answer) {
      if (std::this_thread::get_id() == main_thread) pending->answer(answer);
      else post_to_main([pending, answer = std::move(answer)] { pending->answer(answer); });
    });
    return;
  }
  pending->answer(std::unexpected("malformed call"));
}

void GtkShell::add_desktop_facilities() {
  // Each window operation acts on the calling page's own window, looked up by label. An unknown
  // label gives an error, and actions answer with JSON null.
  auto on_window = [this](auto body) {
    return [this, body](const FacilityCall& c) -> FacilityAnswer {
      auto it = windows_.find(c.window_label);
      if (it == windows_.end()) return std::unexpected("no window " + c.window_label);
      return body(GTK_WINDOW(it->second->window));
    };
  };
  auto& f = facilities_;
  f.add("window", "start_dragging", on_window([](GtkWindow* w) -> FacilityAnswer {
          // The drag starts with button 1 at the pointer's current root position.
          GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
          int x = 0, y = 0;
          gdk_device_get_position(pointer, nullptr, &x, &y);
          gtk_window_begin_move_drag(w, 1, x, y, GDK_CURRENT_TIME);
          return nullptr;
        }));
  f.add("window", "minimize", on_window([](GtkWindow* w) -> FacilityAnswer {
          gtk_window_iconify(w);
          return nullptr;
        }));
  f.add("window", "hide", on_window([](GtkWindow* w) -> FacilityAnswer {
          gtk_widget_hide(GTK_WIDGET(w));
          return nullptr;
        }));
  f.add("window", "show", on_window([](GtkWindow* w) -> FacilityAnswer {
          gtk_widget_show(GTK_WIDGET(w));
          return nullptr;
        }));
  f.add("window", "close", on_window([](GtkWindow* w) -> FacilityAnswer {
          // Goes through delete-event just like a window-manager close, so the window's close
          // handler, or exit, decides what happens.
          gtk_window_close(w);
          return nullptr;
        }));
  f.add("window", "internal_toggle_maximize", on_window([](GtkWindow* w) -> FacilityAnswer {
          if (gtk_window_is_maximized(w)) gtk_window_unmaximize(w);
          else gtk_window_maximize(w);
          return nullptr;
        }));
  f.add("window", "is_maximized",
        on_window([](GtkWindow* w) -> FacilityAnswer { return static_cast<bool>(gtk_window_is_maximized(w)); }));
  f.add("window", "is_visible", on_window([](GtkWindow* w) -> FacilityAnswer {
          return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(w)));
        }));
  f.add("window", "is_decorated",
        on_window([](GtkWindow* w) -> FacilityAnswer { return static_cast<bool>(gtk_window_get_decorated(w)); }));
  f.add("window", "title", on_window([](GtkWindow* w) -> FacilityAnswer {
          const char* t = gtk_window_get_title(w);
          return std::string(t ? t : "");
        }));
  f.add("window", "scale_factor", on_window([](GtkWindow* w) -> FacilityAnswer {
          return gtk_widget_get_scale_factor(GTK_WIDGET(w));
        }));
  f.add("window", "inner_size", on_window([](GtkWindow* w) -> FacilityAnswer {
          // Allocated sizes are logical and are scaled to physical pixels: 400 x 300 at scale 2
          // gives 800 x 600.
          const int s = gtk_widget_get_scale_factor(GTK_WIDGET(w));
          return ordered_json{{"width", gtk_widget_get_allocated_width(GTK_WIDGET(w)) * s},
                              {"height", gtk_widget_get_allocated_height(GTK_WIDGET(w)) * s}};
        }));
  // Launch at login starts this executable with the run routine's autostart arguments.
  std::error_code ec;
  // If the link cannot be read, ec is set and exe stays an empty path, which is passed on as it
  // is.
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::shared_ptr<platform::Autostart> autostart = platform::make_xdg_autostart(exe, builder_.autostart_args);
  auto answer_of = [](Result<void> r) -> FacilityAnswer {
    if (!r) return std::unexpected(r.error().display());
    return nullptr;
  };
  f.add("autostart", "enable", [autostart, answer_of](const FacilityCall&) { return answer_of(autostart->enable()); });
  f.add("autostart", "disable", [autostart, answer_of](const FacilityCall&) { return answer_of(autostart->disable()); });
  f.add("autostart", "is_enabled", [autostart](const FacilityCall&) -> FacilityAnswer { return autostart->is_enabled(); });
  f.add("clipboard", "write_text", [](const FacilityCall& c) -> FacilityAnswer {
    if (!c.args.is_object() || !c.args.value("text", json()).is_string())
      return std::unexpected("missing text argument \"text\"");
    const std::string text = c.args["text"];
    // The length is passed explicitly, so the whole string is handed over even if it contains NUL
    // bytes.
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(), static_cast<gint>(text.size()));
    return nullptr;
  });
  f.add("clipboard", "read_text", [](const FacilityCall&) -> FacilityAnswer {
    // Waits in a nested loop for the clipboard's owner; when there is no text, the answer is JSON
    // null.
    gchar* t = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    if (!t) return nullptr;
    std::string s(t);
    g_free(t);
    return s;
  });
  f.add("process", "exit", [this](const FacilityCall& c) -> FacilityAnswer {
    // Only the main page may end the process. "code" is optional and defaults to 0, but if present
    // it must be an integer.
    if (c.window_label != "main") return std::unexpected(facility_not_allowed_text(c.facility, c.operation));
    int status = 0;
    if (c.args.is_object() && c.args.contains("code")) {
      if (!c.args["code"].is_number_integer()) return std::unexpected("the exit status \"code\" must be an integer");
      status = c.args["code"].get<int>();
    }
    log()->info("The main page asked to quit (status {})", status);
    exit(status);
    return nullptr;
  });
  f.add("opener", "open_url", [](const FacilityCall& c) -> FacilityAnswer {
    if (!c.args.is_object() || !c.args.value("url", json()).is_string())
      return std::unexpected("missing text argument \"url\"");
    const std::string url = c.args["url"];
    // The same openable-link check that governs new-window requests applies here before the opener
    // is called.
    if (!is_openable_link(url)) return std::unexpected("only https addresses can be opened");
    if (auto r = open_link(url); !r) return std::unexpected(r.error());
    return nullptr;
  });
}

}  // namespace shell::gtk
