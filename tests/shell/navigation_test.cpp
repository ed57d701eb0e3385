#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <X11/extensions/XTest.h>

#include <mutex>

#include "platform/url_opener.hpp"
#include "shell_harness.hpp"

using nlohmann::json;
using testing_support::ShellHarness;

namespace {
class RecordingOpener : public platform::UrlOpener {
public:
  std::expected<void, std::string> open(const std::vector<std::string>& argv) override {
    std::lock_guard lock(m);
    opened.push_back(argv);
    return {};
  }
  std::mutex m;
  std::vector<std::vector<std::string>> opened;
};
}  // namespace

// A page cannot leave the application's pages; a new-window https link goes to the system opener
// as one argument, a plain http one goes nowhere.
TEST(ShellNavigation, ForeignNavigationBlockedAndOnlyHttpsLinksOpened) {
  SAYLOOM_REQUIRE_DISPLAY();
  auto opener = std::make_shared<RecordingOpener>();
  platform::set_url_opener(opener);
  ShellHarness h;
  // Real clicks through the X server, at points of the page.
  h.extra = [&](shell::CommandCall& call) {
    if (call.name == "test_wait_opened") {
      // The https link's new-window request reaches the opener in its own time on a busy machine.
      ShellHarness::pump_until([&] {
        std::lock_guard lock(opener->m);
        return !opener->opened.empty();
      });
      call.reply(json(nullptr));
      return true;
    }
    if (call.name != "test_click") return false;
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(h.shell().web_view("main"))), &ox, &oy);
    Display* dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    for (const auto& p : call.args["points"]) {
      XTestFakeMotionEvent(dpy, -1, ox + p["x"].get<int>(), oy + p["y"].get<int>(), CurrentTime);
      XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
      XTestFakeButtonEvent(dpy, 1, False, 30);
      XFlush(dpy);
      ShellHarness::pump(std::chrono::milliseconds(300));
    }
    call.reply(json(nullptr));
    return true;
  };
  h.run(h.test_context({{"main", "navigate.html"}}));
  platform::set_url_opener(nullptr);
  ASSERT_FALSE(h.timed_out);
  ASSERT_EQ(h.reports.size(), 1u);
  EXPECT_EQ(h.reports[0].body["still_here"], "sayloom-app://localhost/navigate.html");
  EXPECT_EQ(opener->opened,
            (std::vector<std::vector<std::string>>{{"xdg-open", "https://example.invalid/docs"}}));
}
