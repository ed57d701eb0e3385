// A window that receives dictated text in tests: a text view whose whole text is written to a file
// after every change. The file first appears when the window has the keyboard focus, so a test that
// waits for it knows keys will land. Usage: text_receiver OUTPUT_FILE [WM_CLASS] [TITLE]
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

namespace {
std::string output_path;

void write_text(GtkTextBuffer* buffer, gpointer) {
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  const std::string tmp = output_path + ".tmp";
  if (FILE* f = std::fopen(tmp.c_str(), "wb")) {
    std::fwrite(text, 1, std::char_traits<char>::length(text), f);
    std::fclose(f);
    std::rename(tmp.c_str(), output_path.c_str());
  }
  g_free(text);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FILE [WM_CLASS] [TITLE]\n", argv[0]);
    return 2;
  }
  output_path = argv[1];
  const char* wm_class = argc > 2 ? argv[2] : "TextReceiver";
  const char* title = argc > 3 ? argv[3] : "Receiver";
  g_set_prgname("text_receiver");
  gtk_init(&argc, &argv);
  gdk_set_program_class(wm_class);  // after gtk_init, which sets its own from the program name
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title);
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 200);
  GtkWidget* view = gtk_text_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  g_signal_connect(buffer, "changed", G_CALLBACK(write_text), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer buffer) -> gboolean {
                     write_text(GTK_TEXT_BUFFER(buffer), nullptr);
                     return FALSE;
                   }),
                   buffer);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(view);
  gtk_window_present(GTK_WINDOW(window));
  gtk_main();
  return 0;
}
