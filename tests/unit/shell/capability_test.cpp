/*
 * Checks the two gates of default_capability. check_facility_call admits or refuses a facility
 * operation by window label, embedded flag, facility and operation. check_file_path allows a path
 * only when its resolved form lies inside the scope folder. Each row is traced with SCOPED_TRACE
 * so a failure names its case.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shell/capability.hpp"
#include "support/test_app.hpp"

namespace fs = std::filesystem;

TEST(Capability, FacilityCallsByWindowAndOrigin) {
  // Facility checks do not look at the scope folder, so a path that does not exist is enough here.
  const auto cap = shell::default_capability("/nowhere");
  // The rows show two refusal texts: an operation the facility knows but does not grant is "not
  // allowed", and an unknown operation or facility is "not found". A window other than main or
  // pill, or a page that is not embedded, is refused even app.version.
  struct Case {
    const char* window;
    bool embedded;
    const char* facility;
    const char* op;
    const char* refusal;  // null: admitted
  } cases[] = {
      {"main", true, "window", "start_dragging", nullptr},
      {"pill", true, "window", "start_dragging", nullptr},
      {"pill", true, "window", "set_position", "window.set_position not allowed"},
      {"main", true, "window", "maximize", "window.maximize not allowed"},
      {"main", true, "window", "internal_toggle_maximize", nullptr},
      {"main", true, "process", "restart", nullptr},
      {"main", true, "process", "exit", nullptr},
      {"main", true, "os", "hostname", "os.hostname not allowed"},
      {"main", true, "os", "locale", nullptr},
      {"main", true, "clipboard", "write_text", nullptr},
      {"main", true, "clipboard", "write_image", "clipboard.write_image not allowed"},
      {"main", true, "fs", "remove", "fs.remove not allowed"},
      {"main", true, "opener", "execute", "opener.execute not allowed"},
      {"other", true, "app", "version", "app.version not allowed"},
      {"main", false, "app", "version", "app.version not allowed"},
      {"main", true, "window", "fly", "facility operation window.fly not found"},
      {"main", true, "teleport", "now", "facility operation teleport.now not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.window) + " " + c.facility + "." + c.op);
    auto r = shell::check_facility_call(cap, c.window, c.embedded, c.facility, c.op);
    if (c.refusal) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), c.refusal);
    } else {
      EXPECT_TRUE(r.has_value()) << r.error();
    }
  }
}

TEST(Capability, FileScopeResolvesBeforeComparing) {
  testing_support::TempDir tmp;
  const fs::path scope = tmp.path() / "roaming" / "com.sayloom.app";
  fs::create_directories(scope / "sub");
  // This sibling's name begins with the scope's name, so a plain string-prefix comparison would
  // admit paths inside it.
  fs::create_directories(tmp.path() / "roaming" / "com.sayloom.app-evil");
  fs::create_directories(tmp.path() / "local" / "com.sayloom.app");
  std::ofstream(tmp.path() / "local" / "com.sayloom.app" / "settings.json") << "{}";
  // link-out leads from inside the scope to a folder outside it, and link-in leads to a folder
  // inside; the rows show links are followed before comparing.
  fs::create_symlink(tmp.path() / "local" / "com.sayloom.app", scope / "link-out");
  fs::create_symlink(scope / "sub", scope / "link-in");
  const auto cap = shell::default_capability(scope);
  const std::string s = scope.string();
  // Rows cover paths that do not exist yet below the scope (allowed), ".." segments collapsed
  // before comparing, an escape through link-out, and relative or empty paths, which are refused.
  struct Case {
    std::string path;
    bool allowed;
  } cases[] = {
      {s, true},
      {s + "/notes.txt", true},
      {s + "/sub/new/deeper.txt", true},
      {s + "/link-in/x.txt", true},
      {s + "/sub/../notes.txt", true},
      {s + "/../com.sayloom.app-evil/x", false},
      {s + "-evil/x", false},
      {s + "/link-out/settings.json", false},
      {(tmp.path() / "local" / "com.sayloom.app" / "settings.json").string(), false},
      {s + "/sub/../../x", false},
      {"notes.txt", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = shell::check_file_path(cap, c.path);
    EXPECT_EQ(r.has_value(), c.allowed);
    // The error repeats the path as passed in, not its resolved form; it is only compared when a
    // refusal came back.
    if (!c.allowed && !r) {
      EXPECT_EQ(r.error(), "forbidden path: " + c.path);
    }
  }
}
