/*
 * Tests configured_policy, which builds the base policy from the web origins, and prepare_page,
 * which fills the page's nonce placeholders for one load. prepare_page asks the given generator
 * for one nonce per placeholder and writes it into the page. It then appends a script-src with the
 * script nonces and hashes, or adds the values to a directive already present, and extends
 * style-src with style nonces. random_nonce supplies real nonces; the tests pass a counter instead
 * so the results are predictable.
 */
#include <gtest/gtest.h>

#include "shell/content_policy.hpp"

using shell::prepare_page;

namespace {
shell::WebOrigins origins() {
  // Seven origins: the first six go into connect-src in this order, the last into img-src.
  return {"https://models.test", "https://signin.test", "https://token.test", "https://oauth.test",
          "https://functions.test", "https://web.test", "https://asset.test"};
}
}  // namespace

TEST(ContentPolicy, ConfiguredPolicyIsOneLineOfFourDirectives) {
  EXPECT_EQ(shell::configured_policy(origins()),
            "default-src 'self'; connect-src 'self' https://models.test https://signin.test https://token.test "
            "https://oauth.test https://functions.test https://web.test; img-src 'self' asset: https://asset.test; "
            "style-src 'self' 'unsafe-inline'");
}

TEST(ContentPolicy, EachLoadGetsFreshNoncesInPageAndPolicy) {
  const std::string policy = shell::configured_policy(origins());
  const std::vector<std::string> globals = {"'sha256-AAA='", "'sha256-BBB='"};
  int n = 0;
  // Yields n1, n2, and so on; n is reset per case so each case's nonces start from n1.
  auto counter = [&] { return "n" + std::to_string(++n); };
  // The third row shows all script placeholders are filled before style ones: the later script
  // gets n2 and the style between them n3. Inside script-src the order is 'self', the nonces, the
  // global hashes, then the page's inline hashes.
  struct Case {
    const char* what;
    std::string html;
    std::vector<std::string> inline_hashes;
    std::string expected_html;
    std::string expected_script_src;  // appended as "; script-src …" after the configured policy
    std::string expected_style_src;   // replaces the configured style-src when not empty
  } cases[] = {
      {"no placeholder: hashes only", "<p>x</p>", {}, "<p>x</p>", "script-src 'self' 'sha256-AAA=' 'sha256-BBB='", ""},
      {"script nonce and inline hash", R"(<script nonce="__SAYLOOM_SCRIPT_NONCE__">a</script>)", {"'sha256-CCC='"},
       R"(<script nonce="n1">a</script>)", "script-src 'self' 'nonce-n1' 'sha256-AAA=' 'sha256-BBB=' 'sha256-CCC='", ""},
      {"two script placeholders, one style placeholder",
       R"(<script nonce="__SAYLOOM_SCRIPT_NONCE__"></script><style nonce="__SAYLOOM_STYLE_NONCE__"></style><script nonce="__SAYLOOM_SCRIPT_NONCE__"></script>)",
       {},
       R"(<script nonce="n1"></script><style nonce="n3"></style><script nonce="n2"></script>)",
       "script-src 'self' 'nonce-n1' 'nonce-n2' 'sha256-AAA=' 'sha256-BBB='",
       "style-src 'self' 'unsafe-inline' 'nonce-n3'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    n = 0;
    auto page = prepare_page(c.html, policy, globals, c.inline_hashes, counter);
    EXPECT_EQ(page.html, c.expected_html);
    std::string expected = policy + "; " + c.expected_script_src;
    if (!c.expected_style_src.empty()) {
      // Style nonces extend the configured style-src in place rather than adding a second
      // directive.
      const auto pos = expected.find("style-src 'self' 'unsafe-inline'");
      expected.replace(pos, std::string("style-src 'self' 'unsafe-inline'").size(), c.expected_style_src);
    }
    EXPECT_EQ(page.policy, expected);
  }
}

TEST(ContentPolicy, AnExistingDirectiveGainsSelfOnceAndNothingAppliesLeavesItAlone) {
  auto page = prepare_page("<style nonce=\"__SAYLOOM_STYLE_NONCE__\"></style>", "default-src 'none'; style-src https://x",
                           {}, {}, [] { return std::string("s"); });
  // An existing style-src without 'self' gains it once, followed by the nonce.
  EXPECT_EQ(page.policy, "default-src 'none'; style-src https://x 'self' 'nonce-s'");
  // A page with no placeholders and no hashes adds no script-src, so the policy comes back
  // unchanged.
  auto untouched = prepare_page("<p></p>", "default-src 'self'", {}, {}, [] { return std::string("s"); });
  EXPECT_EQ(untouched.policy, "default-src 'self'");
}

TEST(ContentPolicy, RandomNoncesDiffer) {
  const auto a = shell::random_nonce(), b = shell::random_nonce();
  EXPECT_EQ(a.size(), 24u);
  // Two calls giving different values shows the nonce is not a fixed string.
  EXPECT_NE(a, b);
}
