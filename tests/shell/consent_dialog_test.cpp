// The claim consent question as a real GTK message dialog, asked from a worker thread and shown
// on the main thread; the answer is given through the dialog itself.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "claim/consent.hpp"
#include "runtime/runtime.hpp"
#include "shell/gtk/gtk_desktop_seams.hpp"
#include "shell/main_window.hpp"
#include "shell/message_dialogs.hpp"
#include "shell_harness.hpp"

namespace {

// What answer_dialog saw, plus the response the caller chose for it to give.
struct Seen {
  std::string title;
  std::string text;
  GtkMessageType type = GTK_MESSAGE_OTHER;
  gint response = GTK_RESPONSE_NONE;
};

// Answers the first message dialog that appears with the given response, noting what it showed.
gboolean answer_dialog(gpointer data) {
  auto* seen = static_cast<Seen*>(data);
  // Walks every toplevel window; the list itself is freed on both return paths.
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next) {
    // Skips anything that is not a visible message dialog.
    if (!GTK_IS_MESSAGE_DIALOG(l->data) || !gtk_widget_get_visible(GTK_WIDGET(l->data))) continue;
    auto* dialog = GTK_MESSAGE_DIALOG(l->data);
    seen->title = gtk_window_get_title(GTK_WINDOW(dialog)) ? gtk_window_get_title(GTK_WINDOW(dialog)) : "";
    gchar* text = nullptr;
    // g_object_get hands back a copy of the text, hence the g_free below.
    g_object_get(dialog, "text", &text, "message-type", &seen->type, nullptr);
    seen->text = text ? text : "";
    g_free(text);
    gtk_dialog_response(GTK_DIALOG(dialog), seen->response);
    g_list_free(tops);
    // Removing the source stops the timer once a dialog is answered; otherwise it retries every 20
    // ms.
    return G_SOURCE_REMOVE;
  }
  g_list_free(tops);
  return G_SOURCE_CONTINUE;
}

bool ask_from_worker(Seen& seen) {
  // The question is asked on another thread while this thread runs the GTK loop that must show the
  // dialog.
  auto answer = std::async(std::launch::async, [] {
    return shell::message_dialogs()->ask_ok_cancel(claim::consent_dialog());
  });
  const guint timer = g_timeout_add(20, answer_dialog, &seen);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Pumps the main loop without blocking until the answer is ready or 10 s pass.
  while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
         std::chrono::steady_clock::now() < deadline)
    gtk_main_iteration_do(FALSE);
  if (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
    ADD_FAILURE() << "the dialog was never answered";
    return false;
  }
  // A recorded title means the timer already removed itself; only an unused timer is removed here.
  if (seen.title.empty()) g_source_remove(timer);
  return answer.get();
}

}  // namespace

TEST(ConsentDialog, AskedOnTheMainThreadAndAnsweredThroughTheDialog) {
  SAYLOOM_REQUIRE_DISPLAY();
  runtime::Runtime rt(2, 1);
  shell::gtk::GtkShell shell(rt);
  // Installs the GTK seams; the two setters at the end clear them so later tests start without
  // them.
  shell::gtk::install_desktop_seams(shell);

  Seen ok;
  ok.response = GTK_RESPONSE_OK;
  // OK answers true, while closing and cancelling both answer false.
  EXPECT_TRUE(ask_from_worker(ok));
  EXPECT_EQ(ok.title, "Link this device?");
  EXPECT_EQ(ok.type, GTK_MESSAGE_WARNING);
  EXPECT_EQ(ok.text, claim::consent_dialog().message);

  Seen closed;
  closed.response = GTK_RESPONSE_DELETE_EVENT;  // the window closed without a choice
  EXPECT_FALSE(ask_from_worker(closed));
  EXPECT_EQ(closed.title, "Link this device?");

  Seen cancel;
  cancel.response = GTK_RESPONSE_CANCEL;
  EXPECT_FALSE(ask_from_worker(cancel));
  shell::set_message_dialogs(nullptr);
  shell::set_main_window_presenter(nullptr);
}
