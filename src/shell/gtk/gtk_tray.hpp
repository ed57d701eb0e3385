#pragma once
// The tray icon as a StatusNotifier item (libayatana-appindicator) with a real GtkMenu.
#include <memory>

#include "shell/gtk/gtk_shell.hpp"
#include "tray/tray.hpp"

namespace shell::gtk {

class GtkTray : public tray::TrayBackend {
public:
  explicit GtkTray(GtkShell& shell);
  ~GtkTray() override;

  Result<void> build(tray::TraySpec spec) override;
  bool has(const std::string& id) override;
  void set_tooltip(const std::string& id, const std::string& text) override;
  void set_icon(const std::string& id, const tray::TrayImage& image) override;

  // The tray's menu (tests activate its items); null before build. Main thread only.
  GtkMenu* menu() const;
  // The icon file the indicator shows now.
  std::string icon_path() const;

  struct Impl;

private:
  std::unique_ptr<Impl> impl_;
};

// Whether a StatusNotifier host is there to show tray icons (its watcher owns its bus name).
bool status_notifier_host_present();

}  // namespace shell::gtk
