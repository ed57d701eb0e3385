/*
 * Tests how page addresses are classified, how asset keys and page URLs are built, and what the
 * generated shell configuration holds. The first test checks, for each address in a table, whether
 * it counts as an embedded app page and whether it may be opened as an outside link. The second
 * builds the configuration inside a test app and checks the single main window, the identifiers,
 * the capability scope and the bundled assets.
 */
#include <gtest/gtest.h>

#include "shell/app_context.hpp"
#include "shell/page_origin.hpp"
#include "support/test_app.hpp"

// One table drives both predicates, so each address is checked against both rules at once and no
// address can pass both.
TEST(PageRules, EmbeddedPagesAndOpenableLinks) {
  // Going by the rows, an embedded page needs the app scheme with the host exactly localhost. An
  // openable link needs https in any letter case, a host, and no space or line break.
  struct Case {
    const char* uri;
    bool embedded;
    bool openable;
  } cases[] = {
      {"sayloom-app://localhost/index.html", true, false},
      {"sayloom-app://localhost.evil/index.html", false, false},
      {"sayloom-app://localhostx/", false, false},
      {"sayloom://claim?token=x", false, false},
      {"https://sayloom.com/dashboard", false, true},
      {"HTTPS://sayloom.com/", false, true},
      {"http://sayloom.com/", false, false},
      {"file:///etc/passwd", false, false},
      {"https://", false, false},
      {"https://x.test/a b", false, false},
      {"https://x.test/\n--flag", false, false},
      {"javascript:alert(1)", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::is_embedded_page_uri(c.uri), c.embedded) << c.uri;
    EXPECT_EQ(shell::is_openable_link(c.uri), c.openable) << c.uri;
  }
  // The root path maps to the index page, and the query and fragment are cut off before lookup, so
  // "/pill.html?x=1#y" gives "/pill.html".
  EXPECT_EQ(shell::asset_key_of("/"), "/index.html");
  EXPECT_EQ(shell::asset_key_of("/pill.html?x=1#y"), "/pill.html");
  EXPECT_EQ(shell::page_url("index.html"), "sayloom-app://localhost/index.html");
}

TEST(Configuration, OneUndecoratedCentredMainWindowAndTheVersions) {
  testing_support::TestApp app;  // the roaming folder points into a temporary folder
  auto ctx = config::generate_context();
  ASSERT_EQ(ctx->windows.size(), 1u);
  const auto& main = ctx->windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(std::make_tuple(main.width, main.height, main.min_width, main.min_height), std::make_tuple(900, 780, 700, 585));
  EXPECT_FALSE(main.decorations);
  EXPECT_TRUE(main.center);
  EXPECT_TRUE(main.visible);
  EXPECT_EQ(ctx->version.dotted(), "0.6.9");
  EXPECT_EQ(ctx->identifier, "com.sayloom.app");
  EXPECT_EQ(ctx->deep_link_scheme, "sayloom");
  // The file capability is scoped to the test app's roaming folder, so it follows whatever folder
  // the app resolves.
  EXPECT_EQ(ctx->capability.file_scope, app.roaming_dir());
  EXPECT_EQ(ctx->capability.windows, (std::vector<std::string>{"main", "pill"}));
  // Only the prefix of the policy is pinned; the sources after connect-src 'self' may change
  // without breaking this test.
  EXPECT_TRUE(ctx->content_security_policy.starts_with("default-src 'self'; connect-src 'self' "));
  ASSERT_TRUE(ctx->assets);
  EXPECT_TRUE(ctx->assets->contains("/index.html"));
}
