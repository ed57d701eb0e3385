/*
 * Tests how the sound-settings action picks a program from the desktop name and the programs on
 * PATH, and how the system opener starts programs. SetUp installs a RecordingOpener as the
 * process-wide opener, so each call to open_audio_settings is recorded instead of run. FakePath
 * replaces PATH with a folder of empty scripts, so only the listed programs appear installed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "platform/url_opener.hpp"
#include "settings_actions/diagnostics.hpp"
#include "support/test_app.hpp"

namespace {

using testing_support::TempDir;
using testing_support::TestApp;
using Argv = std::vector<std::string>;

// Records every argv it is asked to open, then fails with the stored text when failure holds one,
// so tests can check both the command and the error path.
struct RecordingOpener : platform::UrlOpener {
  std::vector<Argv> opened;
  std::optional<std::string> failure;
  std::expected<void, std::string> open(const Argv& argv) override {
    opened.push_back(argv);
    if (failure) return std::unexpected(*failure);
    return {};
  }
};

// A PATH holding only the named programs (empty scripts).
class FakePath {
public:
  // Each program becomes an executable shell script in a temporary folder, and PATH is then
  // pointed at that folder alone; the previous PATH is kept for the destructor.
  explicit FakePath(std::initializer_list<const char*> programs) {
    for (const char* p : programs) {
      const auto file = dir_.path() / p;
      std::ofstream(file) << "#!/bin/sh\n";
      ::chmod(file.c_str(), 0755);
    }
    if (const char* old = std::getenv("PATH")) old_ = old;
    ::setenv("PATH", dir_.path().c_str(), 1);
  }
  ~FakePath() { ::setenv("PATH", old_.c_str(), 1); }

private:
  TempDir dir_;
  std::string old_;
};

class SoundSettings : public ::testing::Test {
protected:
  void SetUp() override { platform::set_url_opener(opener); }
  void TearDown() override {
    platform::set_url_opener(nullptr);
    ::unsetenv("XDG_CURRENT_DESKTOP");
  }
  TestApp app;
  std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
};

TEST_F(SoundSettings, OpensTheDesktopsOwnSoundSettings) {
  struct Case {
    const char* desktop;
    std::initializer_list<const char*> installed;
    Argv expected;
  };
  // The desktop's own program wins when it is installed. Otherwise pavucontrol is used, even on a
  // desktop naming GNOME, and a GNOME tool is not picked for XFCE.
  const std::vector<Case> cases = {
      {"GNOME", {"gnome-control-center", "pavucontrol"}, {"gnome-control-center", "sound"}},
      {"ubuntu:GNOME", {"pavucontrol"}, {"pavucontrol", "--tab=4"}},
      {"KDE", {"systemsettings", "gnome-control-center"}, {"systemsettings", "kcm_pulseaudio"}},
      {"XFCE", {"gnome-control-center", "pavucontrol"}, {"pavucontrol", "--tab=4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desktop);
    FakePath path(c.installed);
    ::setenv("XDG_CURRENT_DESKTOP", c.desktop, 1);
    // The opener is shared by all cases, so its record is cleared to make the size check count
    // only this case's call.
    opener->opened.clear();
    ASSERT_TRUE(settings::open_audio_settings(app.handle()).has_value());
    ASSERT_EQ(opener->opened.size(), 1u);
    EXPECT_EQ(opener->opened[0], c.expected);
  }
}

TEST_F(SoundSettings, FailuresNameTheReason) {
  {
    FakePath none({});
    EXPECT_EQ(settings::open_audio_settings(app.handle()).error(),
              "Could not open Sound settings: no sound settings program found");
    EXPECT_TRUE(opener->opened.empty());
  }
  FakePath path({"pavucontrol"});
  // Once a program is found, the opener's error text is passed through after the same prefix.
  opener->failure = "Permission denied (os error 13)";
  EXPECT_EQ(settings::open_audio_settings(app.handle()).error(),
            "Could not open Sound settings: Permission denied (os error 13)");
}

TEST(UrlOpener, StartsAProgramWithoutAShell) {
  auto opener = platform::make_system_url_opener();
  TempDir dir;
  const auto marker = dir.path() / "ran; touch injected";
  // The argument reaches the program verbatim: no shell splits it or runs the ";" part.
  ASSERT_TRUE(opener->open({"touch", marker.string()}).has_value());
  // Polls up to 100 × 20 ms = 2 s for the started program to create the marker.
  for (int i = 0; i < 100 && !std::filesystem::exists(marker); ++i) usleep(20000);
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_FALSE(std::filesystem::exists("injected"));
  // A program path that cannot be started makes open report an error.
  EXPECT_FALSE(opener->open({"/nonexistent/sayloom-opener"}).has_value());
}

}  // namespace
