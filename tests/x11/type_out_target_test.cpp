// Which real windows get typed keys instead of Ctrl+V: a Chromium-engine application is known by the
// engine's files beside its executable, whatever the executable is called; a real browser is not.
#include <gtest/gtest.h>

#include <fstream>

#include "paste/paste.hpp"
#include "platform/desktop_windows.hpp"
#include "support/receiver_window.hpp"
#include "support/services.hpp"
#include "support/test_app.hpp"

TEST(TypeOutTarget, ChromiumEngineApplicationsUnderAnyNameButNotBrowsers) {
  SAYLOOM_REQUIRE_SERVICE(platform::x11_desktop_windows() != nullptr, "X display");
  struct Case {
    const char* exe;
    const char* wm_class;
    bool engine_files;
    bool type_out;
  } cases[] = {
      {"my-notes", "My-notes", true, true},    // an Electron-style application under its own name
      {"chromium", "Chromium", true, false},   // a real browser
      {"my-notes", "My-notes", false, false},  // a plain application
  };
  testing_support::TempDir dir;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.exe) + (c.engine_files ? " with engine files" : ""));
    const auto folder = dir.path() / std::to_string(n++);
    std::filesystem::create_directories(folder);
    const auto exe = folder / c.exe;
    std::filesystem::copy_file(SAYLOOM_TEXT_RECEIVER, exe);
    if (c.engine_files)
      for (const char* f : {"resources.pak", "icudtl.dat", "v8_context_snapshot.bin"}) std::ofstream(folder / f) << "x";
    testing_support::ReceiverWindow receiver(c.wm_class, "Draft", exe);
    ASSERT_TRUE(receiver.ready());
    testing_support::TestApp app;
    app.state().target_hwnd.set(receiver.window());
    app.state().target_pid.set(static_cast<std::uint32_t>(receiver.pid()));
    EXPECT_EQ(paste::prefers_type_out(app.handle()), c.type_out);
  }
}
