/*
 * Tests loading and saving the settings file in an app's data folder: parse failures, the
 * missing-file defaults, an exact round trip, the one-time copy from a legacy roaming folder, a
 * failed rename, numbered copies of unreadable files, symlinked files and when the save flushes
 * its folder. Each test builds a fresh TestApp, checks files on disk with write and read and
 * checks log lines with LogCapture. The file also defines a process-wide fsync that forwards to
 * the C library's and records flushed directories only while g_folder_flushes points at a vector.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "settings_store/settings_store.hpp"
#include "support/log_capture.hpp"
#include "support/test_app.hpp"

namespace fs = std::filesystem;
using settings::AppSettings;
using testing_support::LogCapture;
using testing_support::TestApp;

namespace {
// The folders are created first, and binary mode puts the test text on disk byte for byte.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
// The log target the settings code writes under; every log check looks only at lines with this
// target.
const char* kTarget = "sayloom_lib::settings";
}  // namespace

TEST(SettingsFile, UnreadableFileIsMovedAsideBeforeTheFirstSave) {
  // A file the user has worked on, made unparsable (by a crash mid-write, an editor, a newer
  // version): its modes and replacements must survive the defaults being saved over it.
  const std::string precious =
      R"({"selected_model":"Base","hotkey":"Alt+D","custom_modes":[["custom-a","A","Be brief"]],"vocabulary":["K8s"],)";
  // The first expected warning stops before the column number, which depends on where the
  // truncated text ends.
  struct Case {
    std::string text;
    std::string logged;
  } cases[] = {
      {precious, "[Settings] Failed to parse settings file: EOF while parsing a value at line 1 column "},
      {"\xEF\xBB\xBF{}", "[Settings] Failed to parse settings file: expected value at line 1 column 1"},
      {"{\"selected_model\":\"Tiny\",\"hotkey\":\"\xff\"}", "[Settings] Failed to read settings file: stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    TestApp app;
    LogCapture log;
    const fs::path file = app.data_dir() / "settings.json";
    write(file, c.text);
    // No case's file sets language, so de surviving the load shows that the in-memory settings
    // were kept.
    app.state().settings.with([](AppSettings& s) { s.language = "de"; });

    settings::load_settings(app.handle());
    EXPECT_EQ(app.state().settings_copy().language, "de") << "nothing of the file is taken";
    EXPECT_TRUE(log.has(kTarget, spdlog::level::warn, c.logged)) << log.dump();
    EXPECT_TRUE(log.has(kTarget, spdlog::level::warn, "[Settings] Moved the unreadable settings file aside to " +
                                                          (app.data_dir() / "settings.json.bad").string()))
        << log.dump();
    // The save writes over settings.json, yet the moved copy must still hold the original bytes.
    ASSERT_TRUE(settings::save_settings(app.handle()));
    EXPECT_EQ(read(app.data_dir() / "settings.json.bad"), c.text);
    EXPECT_TRUE(AppSettings::deserialize(read(file)));
  }
}

TEST(SettingsFile, MissingFileKeepsDefaultsAndCreatesNothing) {
  TestApp app;
  LogCapture log;
  settings::load_settings(app.handle());
  // A missing file is logged at info level, not as a warning, and nothing is written until a save.
  EXPECT_TRUE(log.has(kTarget, spdlog::level::info, "[Settings] No settings file found, using defaults")) << log.dump();
  EXPECT_FALSE(fs::exists(app.data_dir() / "settings.json"));
  EXPECT_FALSE(fs::exists(app.data_dir() / "settings.json.bad"));
  EXPECT_EQ(app.state().settings_copy(), AppSettings::make_default());
}

TEST(SettingsFile, SaveThenLoadRoundTripsWithoutTemporaryFile) {
  TestApp app;
  app.state().settings.with([](AppSettings& s) {
    s.hotkey = "Ctrl+Alt+H";
    s.replacements = {{"teh", "the"}};
    s.mode_hotkeys = {{"custom-a", "Ctrl+1"}};
  });
  ASSERT_TRUE(settings::save_settings(app.handle()));
  const std::string text = read(app.data_dir() / "settings.json");
  // The saved text equals serialize exactly and ends at the closing brace, with no line break
  // after it.
  EXPECT_EQ(text, AppSettings::serialize(app.state().settings_copy()));
  EXPECT_EQ(text.back(), '}');
  EXPECT_FALSE(fs::exists(app.data_dir() / "settings.json.tmp"));

  TestApp fresh;
  write(fresh.data_dir() / "settings.json", text);
  settings::load_settings(fresh.handle());
  EXPECT_EQ(fresh.state().settings_copy(), app.state().settings_copy());
}

TEST(SettingsFile, LegacyFileIsCopiedOnceAndLeftInPlace) {
  TestApp app;
  const fs::path legacy = app.roaming_dir() / "settings.json";
  write(legacy, R"({"selected_model":"Small","hotkey":"F9"})");
  // With no file in the data folder the roaming one is read, a copy is written to the data folder
  // and the roaming file stays.
  settings::load_settings(app.handle());
  EXPECT_EQ(app.state().settings_copy().selected_model, WhisperModelType::Small);
  EXPECT_TRUE(fs::exists(legacy));
  ASSERT_TRUE(fs::exists(app.data_dir() / "settings.json"));

  // Once the local file exists the roaming one is no longer looked at.
  write(legacy, R"({"selected_model":"Medium","hotkey":"F9"})");
  settings::load_settings(app.handle());
  EXPECT_EQ(app.state().settings_copy().selected_model, WhisperModelType::Small);
}

TEST(SettingsFile, FailedRenameKeepsTheTargetAndRemovesTheTemporaryFile) {
  TestApp app;
  // A non-empty directory where the settings file belongs: the rename cannot replace it.
  const fs::path target = app.data_dir() / "settings.json";
  write(target / "keep", "x");
  auto r = settings::save_settings(app.handle());
  ASSERT_FALSE(r);
  // The failure is an Io error, the directory's contents are untouched and no temporary file is
  // left beside it.
  EXPECT_EQ(r.error().kind(), AppErrorKind::Io);
  EXPECT_TRUE(r.error().display().starts_with("IO error: ")) << r.error().display();
  EXPECT_EQ(read(target / "keep"), "x");
  EXPECT_FALSE(fs::exists(app.data_dir() / "settings.json.tmp"));
}

TEST(SettingsFile, EveryUnreadableFileIsKeptAsideAndOnlyTheNewestFewRemain) {
  TestApp app;
  const fs::path file = app.data_dir() / "settings.json";
  auto kept = [&](const std::string& name) { return read(app.data_dir() / name); };
  // Each start on a broken file, then a save: every broken file gets its own numbered copy.
  const std::size_t starts = settings::kKeptUnreadableCopies + 2;
  for (std::size_t i = 0; i < starts; ++i) {
    write(file, "{broken " + std::to_string(i));
    settings::load_settings(app.handle());
    ASSERT_TRUE(settings::save_settings(app.handle()));
  }
  // The oldest copies gave way; the newest ones are all there, each under its own number.
  EXPECT_FALSE(fs::exists(app.data_dir() / "settings.json.bad"));
  EXPECT_FALSE(fs::exists(app.data_dir() / "settings.json.bad.1"));
  // Round 0's copy is settings.json.bad and round i's is settings.json.bad.i, so with k kept
  // copies the k+2 rounds leave .bad.2 to .bad.(k+1), k files, while .bad and .bad.1 are removed.
  for (std::size_t i = starts - settings::kKeptUnreadableCopies; i < starts; ++i)
    EXPECT_EQ(kept("settings.json.bad." + std::to_string(i)), "{broken " + std::to_string(i));
  EXPECT_TRUE(AppSettings::deserialize(read(file)));
}

TEST(SettingsFile, TwoUnreadableFilesInARowAreBothKept) {
  TestApp app;
  LogCapture log;
  const fs::path file = app.data_dir() / "settings.json";
  write(file, "{first");
  settings::load_settings(app.handle());
  ASSERT_TRUE(settings::save_settings(app.handle()));
  write(file, "{second");
  settings::load_settings(app.handle());
  // The second broken file does not replace the first copy; it is moved to .bad.1.
  EXPECT_TRUE(log.has(kTarget, spdlog::level::warn, "[Settings] Moved the unreadable settings file aside to " +
                                                        (app.data_dir() / "settings.json.bad.1").string()))
      << log.dump();
  EXPECT_EQ(read(app.data_dir() / "settings.json.bad"), "{first");
  EXPECT_EQ(read(app.data_dir() / "settings.json.bad.1"), "{second");
}

TEST(SettingsFile, SavingThroughASymlinkUpdatesItsTargetAndKeepsTheLink) {
  // Dotfile managers keep the real file elsewhere and link it into place, sometimes through a chain.
  TestApp app;
  const fs::path real = app.root() / "dotfiles" / "sayloom.json";
  write(real, R"({"selected_model":"Small","hotkey":"F9"})");
  const fs::path hop = app.root() / "dotfiles" / "current.json";
  fs::create_symlink("sayloom.json", hop);  // a relative link, resolved from its own folder
  const fs::path file = app.data_dir() / "settings.json";
  fs::create_directories(app.data_dir());
  // The chain runs from the data folder's settings.json through an absolute link to the middle
  // link, which points relatively at the real file.
  fs::create_symlink(hop, file);

  settings::load_settings(app.handle());
  EXPECT_EQ(app.state().settings_copy().selected_model, WhisperModelType::Small);
  app.state().settings.with([](AppSettings& s) { s.hotkey = "Ctrl+Alt+H"; });
  ASSERT_TRUE(settings::save_settings(app.handle()));

  // The save writes through both links into the real file, both links remain links, and no
  // temporary file is left in either folder.
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_TRUE(fs::is_symlink(hop));
  EXPECT_EQ(read(real), AppSettings::serialize(app.state().settings_copy()));
  EXPECT_FALSE(fs::exists(app.data_dir() / "settings.json.tmp"));
  EXPECT_FALSE(fs::exists(app.root() / "dotfiles" / "sayloom.json.tmp"));
}

TEST(SettingsFile, AnUnreadableFileBehindASymlinkIsKeptBesideItselfAndTheLinkStays) {
  TestApp app;
  const fs::path real = app.root() / "dotfiles" / "sayloom.json";
  write(real, "{broken");
  const fs::path file = app.data_dir() / "settings.json";
  fs::create_directories(app.data_dir());
  fs::create_symlink(real, file);

  settings::load_settings(app.handle());
  // The unreadable copy is made beside the real file, in the folder the link points into, not
  // beside the link.
  EXPECT_EQ(read(app.root() / "dotfiles" / "sayloom.json.bad"), "{broken");
  ASSERT_TRUE(settings::save_settings(app.handle()));
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_EQ(read(real), AppSettings::serialize(app.state().settings_copy()));
}

namespace {
// What the folder looked like each time a folder was flushed during a save.
struct FolderFlush {
  // The flushed directory's resolved path, with whether settings.json.tmp was already absent from
  // it at that moment.
  fs::path folder;
  bool temporary_gone = false;
};
// Null means no test is watching; it is set only around one save, and atomic because any thread
// may call fsync.
std::atomic<std::vector<FolderFlush>*> g_folder_flushes{nullptr};
}  // namespace

// The test binary's fsync stands in front of the C library's, so a save's flushes can be watched.
extern "C" int fsync(int fd) {
  using Real = int (*)(int);
  // RTLD_NEXT finds the next fsync after this one, the C library's, and the static initializer
  // looks it up only once.
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fsync"));
  if (auto* flushes = g_folder_flushes.load()) {
    struct stat st{};
    // Only directories are recorded, with their path read from the descriptor's /proc/self/fd
    // link.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      std::error_code ec;
      const fs::path folder = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
      flushes->push_back({folder, !fs::exists(folder / "settings.json.tmp", ec)});
    }
  }
  // Every call, watched or not, is passed on, so files are still flushed.
  return real(fd);
}

TEST(SettingsFile, SaveFlushesTheFolderAfterTheRename) {
  TestApp app;
  std::vector<FolderFlush> flushes;
  g_folder_flushes = &flushes;
  auto saved = settings::save_settings(app.handle());
  g_folder_flushes = nullptr;
  ASSERT_TRUE(saved);
  // A save flushes exactly one directory; it is compared with the canonical path because the /proc
  // link reads back fully resolved.
  ASSERT_EQ(flushes.size(), 1u);
  EXPECT_EQ(flushes[0].folder, fs::canonical(app.data_dir()));
  EXPECT_TRUE(flushes[0].temporary_gone) << "the folder was flushed before the rename";
}
