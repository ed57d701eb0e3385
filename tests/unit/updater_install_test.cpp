/*
 * Tests installing an update package over an existing installation. The package is unpacked into a
 * hidden staging folder beside the installation and checked for shape, and only then swapped in,
 * so a refusal or failure leaves the old version runnable and nothing extra in the parent folder.
 * Installed builds a throwaway installation whose executable prints its label and version, and
 * writes packages from JSON entry lists. Tables cover wrong shapes, truncated archives, the
 * staging-name rule and the cleanup of staging folders left by an interrupted install.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "support/signing_tools.hpp"
#include "support/test_app.hpp"
#include "support/test_installation.hpp"
#include "updater/installation.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace testing_support;

namespace {

// Scripts that print their label and version, so running the installed executable shows which one
// is in place.
const std::string kOldExe = version_script("old", "0.6.9");
const std::string kNewExe = version_script("new", "0.7.0");

// The default mode 0755 makes each entry an executable file unless a row overrides it.
json file(const std::string& name, const std::string& data, int mode = 0755) { return package_file(name, data, mode); }

// A fresh installation in its own temporary folder. Members are set up in declaration order, so
// tmp exists before inst, and target and parent are read from inst.
struct Installed {
  TempDir tmp;
  TestInstallation inst{tmp.path()};
  const updater::Installation& target = inst.target();
  const fs::path parent = inst.parent();

  fs::path package(const json& entries) {
    const fs::path out = tmp.path() / "package.tar.gz";
    // On failure, the packer's log beside the output is printed to show why.
    EXPECT_TRUE(write_package(out, entries)) << read_text(out.string() + ".log");
    return out;
  }
  std::string run_executable() { return inst.run_executable(); }
  std::vector<std::string> parent_entries() { return inst.parent_entries(); }
};

}  // namespace

TEST(UpdaterInstall, ValidPackageIsSwappedIn) {
  Installed inst;
  // Covers a root folder entry, a library folder with a link to a versioned file, and a file with
  // mode 04755 whose set-id bit must not survive.
  const auto pkg = inst.package(json::array({
      package_entry("./", "dir"),
      file("./sayloom", kNewExe),
      package_entry("./onnxruntime", "dir"),
      file("./onnxruntime/libonnxruntime.so.1.20.0", "new runtime", 0644),
      package_link("./onnxruntime/libonnxruntime.so.1", "libonnxruntime.so.1.20.0"),
      file("./setid-tool", "x", 04755),
  }));
  auto r = updater::install_package(pkg, inst.target);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(inst.run_executable(), "new 0.7.0\n");
  EXPECT_EQ(inst.inst.runtime_library(), "new runtime");
  EXPECT_TRUE(fs::is_symlink(inst.target.dir / "onnxruntime" / "libonnxruntime.so.1"));
  struct stat st{};
  ASSERT_EQ(::stat((inst.target.dir / "setid-tool").c_str(), &st), 0);
  // 07000 masks the set-user-id, set-group-id and sticky bits, and all must be cleared.
  EXPECT_EQ(st.st_mode & 07000, 0u) << "set-id bits are dropped";
  // Only the executable's name remains in the parent, so no staging folder or other leftover is
  // left.
  EXPECT_EQ(inst.parent_entries(), std::vector<std::string>{"sayloom"});
}

// Packages of the wrong shape are refused before anything replaces the installation, which
// still runs afterwards, and nothing of them is left behind.
TEST(UpdaterInstall, PackagesOfTheWrongShapeAreRefused) {
  struct Row {
    const char* name;
    json entries;
    std::string error;
  };
  // Each refusal names the offending entry. Refused are a missing executable, one that is nested,
  // not executable or reached through a link, and paths that climb with ".." or are absolute. So
  // are links whose target leaves the folder, hard links, and entries that are neither files,
  // folders nor links.
  const std::vector<Row> rows = {
      {"no executable", json::array({file("onnxruntime/lib.so", "x")}),
       "the update package is refused: it holds no executable \"sayloom\" at its root"},
      {"executable in a subfolder", json::array({file("sayloom-0.7.0/sayloom", kNewExe)}),
       "the update package is refused: it holds no executable \"sayloom\" at its root"},
      {"executable not executable", json::array({file("sayloom", kNewExe, 0644)}),
       "the update package is refused: it holds no executable \"sayloom\" at its root"},
      {"executable is a link", json::array({file("real", kNewExe), package_link("sayloom", "real")}),
       "the update package is refused: it holds no executable \"sayloom\" at its root"},
      {"dot-dot path", json::array({file("sayloom", kNewExe), file("../escaped", "x")}),
       "the update package is refused: the entry \"../escaped\" climbs out of the folder"},
      {"inner dot-dot path", json::array({file("sayloom", kNewExe), file("onnxruntime/../../escaped", "x")}),
       "the update package is refused: the entry \"onnxruntime/../../escaped\" climbs out of the folder"},
      {"absolute path", json::array({file("sayloom", kNewExe), file("/tmp/sayloom-escaped", "x")}),
       "the update package is refused: the entry \"/tmp/sayloom-escaped\" has an absolute path"},
      {"link to an absolute path", json::array({file("sayloom", kNewExe), package_link("etc", "/etc")}),
       "the update package is refused: the link \"etc\" points out of the folder (\"/etc\")"},
      {"link that climbs", json::array({file("sayloom", kNewExe), package_link("onnxruntime/up", "../../..")}),
       "the update package is refused: the link \"onnxruntime/up\" points out of the folder (\"../../..\")"},
      {"hard link", json::array({file("sayloom", kNewExe), package_link("passwd", "/etc/passwd", "hardlink")}),
       "the update package is refused: the entry \"passwd\" is a hard link"},
      {"fifo", json::array({file("sayloom", kNewExe), package_entry("pipe", "fifo")}),
       "the update package is refused: the entry \"pipe\" is not a file, folder or link"},
  };
  for (const auto& row : rows) {
    Installed inst;
    auto r = updater::install_package(inst.package(row.entries), inst.target);
    ASSERT_FALSE(r) << row.name;
    EXPECT_EQ(r.error(), row.error) << row.name;
    EXPECT_EQ(inst.run_executable(), "old 0.6.9\n") << row.name;
    EXPECT_EQ(inst.inst.runtime_library(), "old runtime") << row.name;
    EXPECT_EQ(inst.parent_entries(), std::vector<std::string>{"sayloom"}) << row.name;
    // Neither the absolute-path target nor the ".." rows' file beside the installation may have
    // been created.
    EXPECT_FALSE(fs::exists("/tmp/sayloom-escaped")) << row.name;
    EXPECT_FALSE(fs::exists(inst.parent / "escaped")) << row.name;
  }
  Installed inst;
  // A file that is not a compressed tar archive at all is refused too, and the old version still
  // runs.
  write_text(inst.tmp.path() / "not-a-tarball", "plain text");
  auto r = updater::install_package(inst.tmp.path() / "not-a-tarball", inst.target);
  ASSERT_FALSE(r);
  EXPECT_EQ(inst.run_executable(), "old 0.6.9\n");
}

// A failure after the package is unpacked and checked, right before the swap, leaves the old
// installation in place and runnable.
TEST(UpdaterInstall, FailureBeforeTheSwapKeepsTheOldInstallation) {
  Installed inst;
  const auto pkg = inst.package(json::array({file("sayloom", kNewExe)}));
  fs::path seen;
  updater::InstallHooks hooks;
  // before_swap receives the staging folder after unpacking and checks. Its error ends the install
  // with that text unchanged.
  hooks.before_swap = [&](const fs::path& unpacked) -> updater::Outcome<void> {
    seen = unpacked;
    EXPECT_EQ(read_text(unpacked / "sayloom"), kNewExe);
    return std::unexpected(std::string("injected failure"));
  };
  auto r = updater::install_package(pkg, inst.target, hooks);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "injected failure");
  // The staging folder sits in the same parent folder as the installation.
  EXPECT_EQ(seen.parent_path(), inst.parent);
  EXPECT_EQ(inst.run_executable(), "old 0.6.9\n");
  EXPECT_EQ(inst.inst.runtime_library(), "old runtime");
  EXPECT_EQ(inst.parent_entries(), std::vector<std::string>{"sayloom"});
  // The same package installs once nothing fails.
  ASSERT_TRUE(updater::install_package(pkg, inst.target));
  EXPECT_EQ(inst.run_executable(), "new 0.7.0\n");
}

// Packages whose data ends early are refused with a text (libarchive gives none for a pax header
// cut short), leave the installation as it was and nothing beside it.
TEST(UpdaterInstall, TruncatedPackagesAreRefusedWithAText) {
  // Random text barely compresses, which keeps the archive longer than 70000 bytes, so the gzip
  // cut below lands inside the compressed data.
  const std::string noise = incompressible_text(100 * 1024);  // about 75 KB compressed
  const json entries = json::array({file("sayloom", kNewExe), package_entry("onnxruntime", "dir"),
                                    file("onnxruntime/" + std::string(150, 'x'), noise, 0644)});
  struct Row {
    const char* name;
    json form;
    std::string error;
  };
  // The text depends on where the data stops. A cut at 1600 falls inside the pax header block
  // (1536 to 2047), while a cut at 2100 falls in its data. Keeping only the 10-byte gzip header
  // says "cannot be read", whereas the later cuts say "damaged".
  const std::vector<Row> rows = {
      {"gzip cut inside the deflate stream", {{"cut_gzip", 70000}},
       "the update package is damaged: truncated gzip input"},
      // The long name needs a pax record: its header block at 1536, its data at 2048.
      {"pax header cut short", {{"format", "pax"}, {"cut_tar", 2100}},
       "the update package is damaged: the data ends early or is malformed"},
      {"pax header block cut short", {{"format", "pax"}, {"cut_tar", 1600}},
       "the update package is damaged: Truncated tar archive"},
      {"nothing but the gzip header", {{"cut_gzip", 10}}, "the update package cannot be read: truncated gzip input"},
  };
  for (const auto& row : rows) {
    Installed inst;
    const fs::path pkg = inst.tmp.path() / "package.tar.gz";
    ASSERT_TRUE(write_package(pkg, entries, row.form)) << row.name;
    auto r = updater::install_package(pkg, inst.target);
    ASSERT_FALSE(r) << row.name;
    EXPECT_EQ(r.error(), row.error) << row.name;
    EXPECT_EQ(inst.run_executable(), "old 0.6.9\n") << row.name;
    EXPECT_EQ(inst.parent_entries(), std::vector<std::string>{"sayloom"}) << row.name;
  }
}

// A staging name is a dot, the executable name, ".update-" and exactly six letters or digits.
// Other lengths, other characters, a missing dot, another name or another suffix are refused.
TEST(UpdaterInstall, StagingNamesAreRecognisedStrictly) {
  struct Row {
    const char* name;
    bool staging;
  };
  const std::vector<Row> rows = {
      {".sayloom.update-Ab3xY9", true}, {".sayloom.update-000000", true},  {".sayloom.update-Ab3xY", false},
      {".sayloom.update-Ab3xY90", false}, {".sayloom.update-Ab3x.9", false}, {".sayloom.update-Ab3x/9", false},
      {"sayloom.update-Ab3xY9", false},  {".other.update-Ab3xY9", false},   {".sayloom.previous", false},
      {".sayloom.update-", false},       {"sayloom", false},
  };
  for (const auto& row : rows) EXPECT_EQ(updater::is_staging_name(row.name, "sayloom"), row.staging) << row.name;
}

// An installation killed midway leaves its hidden staging folder; the next one removes it, and
// nothing else beside the installation that merely looks alike.
TEST(UpdaterInstall, StaleStagingFoldersAreRemovedBeforeInstalling) {
  // Builds a staging folder as an interrupted install would leave it, with a half-written runtime.
  Installed inst;
  const fs::path stale = inst.parent / ".sayloom.update-Ab3xY9";
  fs::create_directories(stale / "onnxruntime");
  write_text(stale / "sayloom", kOldExe);
  write_text(stale / "onnxruntime" / "libonnxruntime.so.1", "half a runtime");
  // Look-alikes that stay: other names, a file, and a link to a folder outside.
  const fs::path outside = inst.tmp.path() / "outside";
  fs::create_directories(outside);
  write_text(outside / "keep", "kept");
  fs::create_directories(inst.parent / ".sayloom.update-short");
  fs::create_directories(inst.parent / ".other.update-Ab3xY9");
  write_text(inst.parent / ".sayloom.update-File01", "a file");
  // This link has a valid staging name. Removing it must not reach through it into the outside
  // folder, whose file is checked at the end.
  fs::create_directory_symlink(outside, inst.parent / ".sayloom.update-Link01");

  auto r = updater::install_package(inst.package(json::array({file("sayloom", kNewExe)})), inst.target);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(inst.run_executable(), "new 0.7.0\n");
  auto entries = inst.parent_entries();
  std::sort(entries.begin(), entries.end());
  // Only the real staging folder is gone, while the look-alikes and the executable remain.
  EXPECT_EQ(entries, (std::vector<std::string>{".other.update-Ab3xY9", ".sayloom.update-File01",
                                               ".sayloom.update-Link01", ".sayloom.update-short", "sayloom"}));
  EXPECT_EQ(read_text(outside / "keep"), "kept");
}
