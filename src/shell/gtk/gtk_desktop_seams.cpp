#include "shell/gtk/gtk_desktop_seams.hpp"

#include <future>

#include "shell/main_window.hpp"
#include "shell/message_dialogs.hpp"

namespace shell::gtk {

namespace {

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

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
    if (on_main_thread()) return run_ok_cancel(dialog);
    auto answer = std::make_shared<std::promise<bool>>();
    auto future = answer->get_future();
    shell_.post_to_main([answer, dialog] {
      bool ok = false;
      try {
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
  set_main_window_presenter([&shell](const AppHandle&) {
    shell.post_to_main([&shell] {
      GtkWindow* w = shell.window("main");
      if (!w) return;
      gtk_window_deiconify(w);
      gtk_widget_show(GTK_WIDGET(w));
      gtk_window_present(w);
    });
  });
}

}  // namespace shell::gtk
