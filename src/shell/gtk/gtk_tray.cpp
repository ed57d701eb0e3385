/*
 * Shows the application's tray icon as an indicator item with a GTK menu. build writes the first
 * icon as a PNG into the instance folder, builds the menu and creates the indicator, which loads
 * icons by file stem from that folder. Later tooltip and icon changes go to the main thread
 * through do_on_main and are dropped once the shell's alive token has expired. The shared Impl
 * holds the indicator, the menu and the menu callback, and its mutex guards the id and current
 * icon path that has() and icon_path() read from any thread.
 */
#include "shell/gtk/gtk_tray.hpp"

#include <libayatana-appindicator/app-indicator.h>

#include <filesystem>
#include <mutex>

#include "logging/logger.hpp"
#include "platform/single_instance.hpp"
#include "shell/gtk/main_call.hpp"

namespace shell::gtk {

namespace fs = std::filesystem;

namespace {
const logging::Target log{"sayloom_lib::tray"};

// Writes the image as a PNG into the runtime folder; the indicator is given files, not pixels.
std::optional<fs::path> write_icon(const fs::path& folder, const std::string& name, const tray::TrayImage& img) {
  // The pixbuf borrows img.rgba without copying it and with no destroy function, so the pixels
  // must outlive it; they do, since it is saved and released before this returns. Rows are width*4
  // bytes of 8-bit RGBA, e.g. a 22-pixel-wide image has an 88-byte stride.
  GdkPixbuf* pb = gdk_pixbuf_new_from_data(img.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, img.width, img.height,
                                           img.width * 4, nullptr, nullptr);
  if (!pb) return std::nullopt;
  const fs::path path = folder / (name + ".png");
  // A failed save (unwritable folder, full disk) gives nullopt and its error detail is dropped.
  const bool ok = gdk_pixbuf_save(pb, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pb);
  if (!ok) return std::nullopt;
  return path;
}
// Files are named by their pixels, so that hosts that cache icons by name see every change.
std::string icon_name(const std::string& id, const tray::TrayImage& img) {
  // Example: id "tray" gives "tray-<hash of the bytes>", so identical pixels always map to the
  // same file, which set_icon can then reuse.
  const std::string_view bytes(reinterpret_cast<const char*>(img.rgba.data()), img.rgba.size());
  return id + "-" + std::to_string(std::hash<std::string_view>{}(bytes));
}
}  // namespace

// Held behind a unique_ptr so its address stays fixed; menu item handlers and queued lambdas keep
// a raw pointer to it.
struct GtkTray::Impl {
  explicit Impl(std::weak_ptr<int> a) : alive(std::move(a)) {}
  std::weak_ptr<int> alive;
  AppIndicator* indicator = nullptr;
  GtkWidget* menu = nullptr;
  std::string id;
  fs::path icon_folder;
  std::string icon_path;
  std::function<void(const std::string&)> on_menu;
  mutable std::mutex mutex;  // id and icon_path are read from any thread
};

// Asks the session bus daemon whether the watcher's bus name has an owner, waiting at most 2000
// ms; no bus, a failed call or a timeout all count as no host.
bool status_notifier_host_present() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner",
                                                g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  gboolean owned = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  g_object_unref(bus);
  return owned;
}

// The shell's alive token lets queued tray work be dropped once that shell is gone.
GtkTray::GtkTray(GtkShell& shell) : impl_(std::make_unique<Impl>(shell.alive_token())) {}

// The menu was ref-sunk in build, so the tray owns it and destroys it here; both pointers are null
// when build never ran or failed early.
GtkTray::~GtkTray() {
  if (impl_->indicator) g_object_unref(impl_->indicator);
  if (impl_->menu) gtk_widget_destroy(impl_->menu);
}

Result<void> GtkTray::build(tray::TraySpec spec) {
  auto folder = platform::instance_folder();
  if (!folder) return std::unexpected(folder.error());
  Impl& im = *impl_;
  im.icon_folder = *folder;
  auto idle = write_icon(im.icon_folder, icon_name(spec.id, spec.icon), spec.icon);
  if (!idle) return fail(AppError::io("the tray icon could not be written to " + im.icon_folder.string()));

  im.menu = gtk_menu_new();
  // Sinks the floating reference so the tray owns the menu until its destructor, apart from any
  // reference the indicator takes.
  g_object_ref_sink(im.menu);
  im.on_menu = std::move(spec.on_menu);
  for (const auto& item : spec.items) {
    GtkWidget* w = gtk_menu_item_new_with_label(item.label.c_str());
    // Each item carries its id as object data, freed with the widget, so one shared handler can
    // report which item was activated.
    g_object_set_data_full(G_OBJECT(w), "sayloom-id", g_strdup(item.id.c_str()), g_free);
    // The handler receives the Impl pointer; an item without an id, or a tray without an on_menu
    // callback, does nothing.
    g_signal_connect(w, "activate", G_CALLBACK(+[](GtkMenuItem* it, gpointer self) {
                       auto* impl = static_cast<Impl*>(self);
                       const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(it), "sayloom-id"));
                       if (id && impl->on_menu) impl->on_menu(id);
                     }),
                     &im);
    gtk_menu_shell_append(GTK_MENU_SHELL(im.menu), w);
  }
  gtk_widget_show_all(im.menu);

  // The indicator gets the file stem as icon name and, below, the folder as theme path, so it
  // resolves "<stem>.png" itself.
  im.indicator = app_indicator_new(spec.id.c_str(), idle->stem().c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!im.indicator) return fail(AppError::io("the tray icon could not be created"));
  app_indicator_set_icon_theme_path(im.indicator, im.icon_folder.c_str());
  app_indicator_set_icon_full(im.indicator, idle->stem().c_str(), "Sayloom");
  // A StatusNotifier item has no tooltip call here; its title is what hosts show on hover.
  app_indicator_set_title(im.indicator, spec.tooltip.c_str());
  app_indicator_set_menu(im.indicator, GTK_MENU(im.menu));
  app_indicator_set_status(im.indicator, APP_INDICATOR_STATUS_ACTIVE);
  {
    // id and icon_path are set only after the indicator exists, so has() stays false when build
    // fails.
    std::lock_guard lock(im.mutex);
    im.id = spec.id;
    im.icon_path = idle->string();
  }
  // A missing host is only warned about: build still succeeds and the item shows once a host
  // starts.
  if (!status_notifier_host_present())
    log()->warn("[Tray] This desktop shows no tray icons (no StatusNotifier host); the icon appears once one starts");
  return {};
}

bool GtkTray::has(const std::string& id) {
  std::lock_guard lock(impl_->mutex);
  // Before build the id is empty, so even has("") is false.
  return !impl_->id.empty() && impl_->id == id;
}

void GtkTray::set_tooltip(const std::string& id, const std::string& text) {
  // Runs on the main thread; a tray not yet built has no indicator and the change is dropped.
  do_on_main(impl_->alive, [impl = impl_.get(), text] {
    if (impl->indicator) app_indicator_set_title(impl->indicator, text.c_str());
  });
}

void GtkTray::set_icon(const std::string& id, const tray::TrayImage& image) {
  // The image is captured by copy because the work may run later, after the caller's image is
  // gone.
  do_on_main(impl_->alive, [impl = impl_.get(), image] {
    if (!impl->indicator) return;
    const std::string name = icon_name(impl->id, image);
    auto path = impl->icon_folder / (name + ".png");
    // A file already written under the same pixel-derived name is reused; a failed write leaves
    // the current icon showing.
    if (!fs::exists(path)) {
      auto written = write_icon(impl->icon_folder, name, image);
      if (!written) return;
    }
    app_indicator_set_icon_full(impl->indicator, name.c_str(), "Sayloom");
    std::lock_guard lock(impl->mutex);
    impl->icon_path = path.string();
  });
}

GtkMenu* GtkTray::menu() const { return impl_->menu ? GTK_MENU(impl_->menu) : nullptr; }

std::string GtkTray::icon_path() const {
  // Returns a copy taken under the lock, so the caller never races a concurrent set_icon.
  std::lock_guard lock(impl_->mutex);
  return impl_->icon_path;
}

}  // namespace shell::gtk
