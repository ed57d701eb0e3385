/*
 * Exercises the per-install identifier store under a temporary root. The first call writes a fresh
 * version-4 UUID into a file inside an app folder, and later calls read it back. A stored value in
 * an accepted UUID spelling is returned trimmed while the file is left untouched, and unreadable
 * content is replaced by a fresh identifier. When no folder can be used, each call returns a new
 * ephemeral identifier instead. Every test builds its own TempDir, so nothing carries over between
 * cases.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "install_id/install_id.hpp"
#include "support/test_app.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// Reads the file in binary, so trailing newlines and spaces are compared exactly as they were
// written.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream b;
  b << in.rdbuf();
  return b.str();
}

// Lowercase version-4 layout: the third group must start with 4 and the fourth with 8, 9, a or b,
// which are the variant bits.
const std::regex kV4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");

TEST(InstallId, FirstStartCreatesAndStoresAVersion4Id) {
  TempDir root;
  const auto got = install_id::load_or_create_in(root.path());
  EXPECT_TRUE(std::regex_match(got.id, kV4)) << got.id;
  EXPECT_FALSE(got.ephemeral);
  const fs::path dir = root.path() / "com.sayloom.app";
  EXPECT_EQ(slurp(dir / "install_id"), got.id);
  // The temporary file must be gone once the identifier has been written under its final name.
  EXPECT_FALSE(fs::exists(dir / "install_id.tmp"));
  // The next start reads the same identifier back.
  EXPECT_EQ(install_id::load_or_create_in(root.path()).id, got.id);
}

// Braced, urn-prefixed, uppercase and hyphen-free spellings are accepted as they stand. Only
// surrounding white space is trimmed from the returned value, and the file is compared byte for
// byte with what was written.
TEST(InstallId, ExistingFileIsTrimmedButNotNormalisedOrRewritten) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"3f2c1a7e-5b6d-4e8f-9a0b-1c2d3e4f5a6b\n", "3f2c1a7e-5b6d-4e8f-9a0b-1c2d3e4f5a6b"},
      {"  3F2C1A7E-5B6D-4E8F-9A0B-1C2D3E4F5A6B ", "3F2C1A7E-5B6D-4E8F-9A0B-1C2D3E4F5A6B"},
      {"{3f2c1a7e-5b6d-4e8f-9a0b-1c2d3e4f5a6b}", "{3f2c1a7e-5b6d-4e8f-9a0b-1c2d3e4f5a6b}"},
      {"urn:uuid:3f2c1a7e-5b6d-4e8f-9a0b-1c2d3e4f5a6b", "urn:uuid:3f2c1a7e-5b6d-4e8f-9a0b-1c2d3e4f5a6b"},
      {"3f2c1a7e5b6d4e8f9a0b1c2d3e4f5a6b", "3f2c1a7e5b6d4e8f9a0b1c2d3e4f5a6b"},
  };
  for (const auto& [content, expected] : cases) {
    TempDir root;
    const fs::path file = root.path() / "com.sayloom.app" / "install_id";
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    const auto got = install_id::load_or_create_in(root.path());
    EXPECT_EQ(got.id, expected);
    EXPECT_FALSE(got.ephemeral);
    EXPECT_EQ(slurp(file), content) << "a valid file is never rewritten";
  }
}

TEST(InstallId, GarbageIsReplacedByANewId) {
  // Each of these counts as garbage: empty or white-space-only content, a value one hex digit
  // short, and braces around the hyphen-free form. Each is overwritten with a fresh lowercase
  // identifier and nothing else, not even a newline.
  for (const std::string content : {"hello", "", "  \n", "3f2c1a7e-5b6d-4e8f-9a0b-1c2d3e4f5a6", "{3f2c1a7e5b6d4e8f9a0b1c2d3e4f5a6b}"}) {
    TempDir root;
    const fs::path file = root.path() / "com.sayloom.app" / "install_id";
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    const auto got = install_id::load_or_create_in(root.path());
    EXPECT_TRUE(std::regex_match(got.id, kV4)) << content;
    EXPECT_FALSE(got.ephemeral);
    EXPECT_EQ(slurp(file), got.id);
  }
}

TEST(InstallId, UnwritableFolderGivesAnEphemeralIdEachTime) {
  TempDir root;
  // A plain file sits where the folder should be, so the folder cannot be created and nothing can
  // be stored.
  std::ofstream(root.path() / "com.sayloom.app") << "not a folder";
  const auto first = install_id::load_or_create_in(root.path());
  const auto second = install_id::load_or_create_in(root.path());
  EXPECT_TRUE(first.ephemeral);
  EXPECT_TRUE(std::regex_match(first.id, kV4));
  // Because nothing was stored, each call makes an identifier of its own.
  EXPECT_NE(first.id, second.id);
  // Once the folder can be written, a stored identifier appears, different from the ephemeral one.
  fs::remove(root.path() / "com.sayloom.app");
  const auto stored = install_id::load_or_create_in(root.path());
  EXPECT_FALSE(stored.ephemeral);
  // The ephemeral identifier is never written later; once storage works, a new one is generated
  // and stored.
  EXPECT_NE(stored.id, first.id);
}

TEST(InstallId, NoDataFolderGivesAnEphemeralId) {
  // With no root at all, the ephemeral path is taken without touching the file system.
  const auto got = install_id::load_or_create_in(std::nullopt);
  EXPECT_TRUE(got.ephemeral);
  EXPECT_TRUE(std::regex_match(got.id, kV4));
}

TEST(InstallId, FreshIdsDiffer) { EXPECT_NE(install_id::new_uuid_v4(), install_id::new_uuid_v4()); }

}  // namespace
