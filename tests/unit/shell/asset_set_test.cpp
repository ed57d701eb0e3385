/*
 * Checks that an AssetSet built from page tables gives back every file under the test pages folder
 * byte for byte, keyed by its slash-prefixed relative path, and lists its keys in sorted order. It
 * also checks that its script hashes come from the uncompressed script sources. The AssetPack
 * tests call the pack helpers directly: the hash text format, a brotli round trip, refusal of cut
 * or padded streams, and extraction of inline script bodies. The last test only requires that the
 * embedded tables hold an HTML index page and at least one script hash.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/asset_pack.hpp"
#include "shell/asset_set.hpp"
#include "support/test_pages.hpp"

namespace fs = std::filesystem;

namespace {
// Reads in binary mode so line endings stay as stored and the comparison with the set's bytes is
// exact.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
const fs::path kPages = fs::path(SAYLOOM_SOURCE_DIR) / "tests" / "shell" / "pages";
}  // namespace

TEST(AssetSet, EveryFileOfTheFolderComesBackByItsKey) {
  shell::AssetSet set(testing_support::test_page_tables());
  std::vector<std::string> expected_keys;
  for (const auto& e : fs::recursive_directory_iterator(kPages)) {
    if (!e.is_regular_file()) continue;
    // Keys use forward slashes and a leading slash on every platform, so a file at sub/a.html is
    // looked up as "/sub/a.html".
    const std::string key = "/" + fs::relative(e.path(), kPages).generic_string();
    expected_keys.push_back(key);
    auto got = set.get(key);
    ASSERT_TRUE(got) << key;
    EXPECT_EQ(*got, slurp(e.path())) << key;
  }
  // The directory walk order is unspecified, so the expected keys are sorted before comparing with
  // the set's own list.
  std::sort(expected_keys.begin(), expected_keys.end());
  EXPECT_EQ(set.keys(), expected_keys);
  // Lookups match exactly: a key without the leading slash, in other letter case, with a trailing
  // slash, or empty finds nothing.
  for (const char* missing : {"/nope.html", "bridge.html", "/BRIDGE.HTML", "/bridge.html/", ""})
    EXPECT_FALSE(set.get(missing)) << missing;
}

TEST(AssetSet, ScriptHashesFollowTheUncompressedFiles) {
  shell::AssetSet set(testing_support::test_page_tables());
  std::vector<std::string> expected;
  for (const char* js : {"/bridge.js", "/csp.js", "/facility.js", "/navigate.js", "/pipeline.js", "/records.js", "/updater.js", "/views.js"})
    expected.push_back(shell::assets::sha256_source(slurp(kPages / (js + 1))));
  EXPECT_EQ(set.script_hashes(), expected);
  // The csp page's two inline scripts; a page without any has none.
  const auto inline_csp = set.inline_script_hashes("/csp.html");
  ASSERT_EQ(inline_csp.size(), 2u);
  // Index 1 is the second inline script in document order.
  EXPECT_EQ(inline_csp[1], shell::assets::sha256_source("window.hashedInlineRan = true;"));
  EXPECT_TRUE(set.inline_script_hashes("/bridge.html").empty());
}

TEST(AssetPack, KnownDigestAndBrokenStreams) {
  // SHA-256 of "abc".
  EXPECT_EQ(shell::assets::sha256_source("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  const std::string big(100000, 'x');
  const auto packed = shell::assets::brotli_compress(big);
  EXPECT_LT(packed.size(), 1000u);
  EXPECT_EQ(shell::assets::brotli_decompress(packed), big);
  // Both a stream cut in half and one with bytes after its end are refused as a whole, not partly
  // decoded.
  EXPECT_FALSE(shell::assets::brotli_decompress(packed.substr(0, packed.size() / 2)));
  EXPECT_FALSE(shell::assets::brotli_decompress(packed + "trailing"));
}

TEST(AssetPack, InlineScriptsSkipExternalOnes) {
  const auto scripts = shell::assets::inline_scripts(
      R"(<SCRIPT type="module" src="/a.js"></SCRIPT><script>one()</script><script data-x nonce="n">two()</script>)"
      R"(<script  src = "/b.js"></script><script srcdoc-ish="1">three()</script>)");
  // Only scripts without a src attribute count: the tag name matches in any case, spaces around
  // "=" still mark src, and an attribute that merely starts with "src" does not.
  EXPECT_EQ(scripts, (std::vector<std::string>{"one()", "two()", "three()"}));
}

TEST(AssetSet, TheApplicationPageIsEmbedded) {
  shell::AssetSet set(shell::embedded_asset_tables());
  auto page = set.get("/index.html");
  ASSERT_TRUE(page);
  EXPECT_NE(page->find("<html"), std::string::npos);
  EXPECT_FALSE(set.script_hashes().empty());
}
