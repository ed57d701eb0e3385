/*
 * Checks the text of the autostart desktop entry, including how the executable path is quoted, and
 * the enable and disable cycle that writes the entry into the test app's config folder and removes
 * it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/autostart.hpp"
#include "support/test_app.hpp"

TEST(Autostart, EntryQuotesEveryArgument) {
  EXPECT_EQ(platform::autostart_entry_text("/opt/Say loom/sayloom", {"--silent"}),
            "[Desktop Entry]\nType=Application\nName=Sayloom\nExec=\"/opt/Say loom/sayloom\" \"--silent\"\n"
            "X-GNOME-Autostart-enabled=true\n");
  // The expected Exec line shows $, the double quote and the backtick each preceded by two
  // backslashes, a backslash turned into four, and % doubled.
  const std::string text = platform::autostart_entry_text("/x/$HOME\"`a\\b%c", {});
  EXPECT_NE(text.find(R"(Exec="/x/\\$HOME\\"\\`a\\\\b%%c")"), std::string::npos) << text;
}

TEST(Autostart, EnableDisableRoundTripInTheConfigFolder) {
  testing_support::TestApp app;  // XDG_CONFIG_HOME points into a temporary folder
  auto a = platform::make_xdg_autostart("/usr/bin/sayloom", {"--silent"});
  // The test app's config root is its roaming folder, so the entry lands in roaming/autostart.
  const auto entry = app.root() / "roaming" / "autostart" / "sayloom.desktop";
  EXPECT_FALSE(a->is_enabled());
  ASSERT_TRUE(a->enable());
  EXPECT_TRUE(a->is_enabled());
  std::ifstream in(entry);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_NE(ss.str().find("Exec=\"/usr/bin/sayloom\" \"--silent\""), std::string::npos);
  ASSERT_TRUE(a->disable());
  EXPECT_FALSE(a->is_enabled());
  EXPECT_FALSE(std::filesystem::exists(entry));
  // Disabling when no entry file exists still reports success.
  EXPECT_TRUE(a->disable()) << "disabling twice is fine";
}
