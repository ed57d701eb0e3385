/*
 * Connects the shell's GTK main loop to process-wide seams: message dialogs, the main-window
 * presenter, the main-window hide and close hooks, the pill desktop and the tray backend. Any work
 * that touches GTK is handed to the main thread through post_to_main, do_on_main or ask_main. A
 * dialog asked for from another thread blocks its caller on a promise until the main thread has
 * answered.
 */
#include "shell/gtk/gtk_desktop_seams.hpp"

#include <future>

#include "pill/pill_desktop.hpp"
#include "shell/gtk/gtk_pill_desktop.hpp"
#include "shell/gtk/gtk_tray.hpp"
#include "shell/gtk/main_call.hpp"
#include "shell/main_window.hpp"
#include "shell/message_dialogs.hpp"

namespace shell::gtk {

namespace {

// Anything that is neither Warning nor Error is shown as Info; gtk_dialog_run spins a nested loop
// until a response arrives, and only the OK button yields true, so Cancel, Escape or closing the
// dialog all count as false.
bool run_ok_cancel(const OkCancelDialog& d) {
  const GtkMessageType type = d.kind == DialogKind::Warning ? GTK_MESSAGE_WARNING
                              : d.kind == DialogKind::Error ? GTK_MESSAGE_ERROR
                                                            : GTK_MESSAGE_INFO;
  // No parent window: the question must be seen even while the main window is hidden.
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK_CANCEL, "%s", d.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), d.title.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return response == GTK_RESPONSE_OK;
}

class GtkMessageDialogs : public MessageDialogs {
public:
  explicit GtkMessageDialogs(GtkShell& shell) : shell_(shell) {}

  bool ask_ok_cancel(const OkCancelDialog& dialog) override {
    // On the main thread the dialog runs directly, because waiting on the future there would block
    // the very loop that has to run the posted task.
    if (on_main_thread()) return run_ok_cancel(dialog);
    auto answer = std::make_shared<std::promise<bool>>();
    auto future = answer->get_future();
    shell_.post_to_main([answer, dialog] {
      bool ok = false;
      try {
        // An exception from the dialog is treated as a Cancel, and set_value is still reached, so
        // the waiting thread is woken either way.
        ok = run_ok_cancel(dialog);
      } catch (...) {
      }
      answer->set_value(ok);
    });
    return future.get();
  }

private:
  GtkShell& shell_;
};

}  // namespace

void install_desktop_seams(GtkShell& shell) {
  set_message_dialogs(std::make_shared<GtkMessageDialogs>(shell));
  // The handle is ignored; deiconify, show and present run in that order, so a minimized or hidden
  // main window comes forward. Nothing happens if no window is labelled "main".
  set_main_window_presenter([&shell](const AppHandle&) {
    shell.post_to_main([&shell] {
      GtkWindow* w = shell.window("main");
      if (!w) return;
      gtk_window_deiconify(w);
      gtk_widget_show(GTK_WIDGET(w));
      gtk_window_present(w);
    });
  });
  const std::weak_ptr<int> alive = shell.alive_token();
  set_main_window_hooks(MainWindowHooks{
      [&shell, alive] {
        do_on_main(alive, [&shell] {
          if (GtkWindow* w = shell.window("main")) gtk_widget_hide(GTK_WIDGET(w));
        });
      },
      [&shell, alive](std::function<void()> on_close) {
        // Routes later close requests on the main window to on_close instead of ending the
        // application; the answer is false when no main window exists.
        return ask_main<bool>(alive, [&shell, on_close] {
          if (!shell.window("main")) return false;
          shell.set_close_handler("main", on_close);
          return true;
        }, false);
      }});
  pill::set_pill_desktop(make_gtk_pill_desktop(shell));
  tray::set_tray_backend(std::make_shared<GtkTray>(shell));
}

}  // namespace shell::gtk
