// Whisper model files on a temporary data folder: the list the pages see, deletion, selection,
// the legacy-folder migration, the start-up choice and the GPU sentinel.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <random>

#include "settings_store/settings_store.hpp"
#include "support/command_call.hpp"
#include "support/log_capture.hpp"
#include "support/test_app.hpp"
#include "whisper/engine.hpp"
#include "whisper/gpu_sentinel.hpp"
#include "whisper/models_catalogue.hpp"
#include "whisper/models_selection.hpp"
#include "whisper/models_startup.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::LogCapture;
using testing_support::TestApp;
using M = WhisperModelType;

// The models folder under the app's local data folder, which the listing prefers when a file also
// exists in the legacy folder.
fs::path local_models(TestApp& app) { return app.data_dir() / "models"; }
// The legacy models folder under the roaming folder, which migration empties and lookups still
// fall back to.
fs::path legacy_models(TestApp& app) { return app.roaming_dir() / "models"; }

// Writes a file of size bytes under the model's file name, creating the folder first; the sizes
// differ per case so a test can tell which copy a result came from.
void put(const fs::path& dir, M m, std::size_t size) {
  fs::create_directories(dir);
  std::ofstream(dir / whisper::models::file_name(m), std::ios::binary) << std::string(size, 'x');
}

// Reads the whole file in binary, so the saved settings and the sentinel are compared byte for
// byte.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets the engine kind and the selected model in one settings update; the tests that use it decide
// which model counts as active.
void use_engine(TestApp& app, AsrEngineKind e, M selected) {
  app.state().settings.with([&](settings::AppSettings& s) {
    s.asr_engine = e;
    s.selected_model = selected;
  });
}

// A cached engine with backend "CPU", GPU off and a null last argument, used to see whether a
// selection drops the cached engine.
std::shared_ptr<whisper::engine::WhisperEngine> cpu_stand_in() {
  return std::make_shared<whisper::engine::WhisperEngine>("CPU", false, nullptr);
}

// Unsets the variables the data folders come from for one scope.
class NoHome {
public:
  // Only variables that had a value are saved, so the destructor puts back exactly those.
  NoHome() {
    for (const char* v : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      if (const char* old = std::getenv(v)) saved_[v] = old;
      ::unsetenv(v);
    }
  }
  // Variables that were unset before stay unset, because the constructor already removed them.
  ~NoHome() {
    for (const auto& [k, v] : saved_) ::setenv(k.c_str(), v.c_str(), 1);
  }

private:
  // Variable name to its earlier value.
  std::map<std::string, std::string> saved_;
};

// The answer is JSON: one entry per model in the listing order, whether downloaded or not. A model
// found in either folder counts as downloaded, with file_size taken from the copy that is found.
TEST(WhisperModelList, JsonOfEveryEntryInTheListingOrder) {
  TestApp app;
  put(local_models(app), M::BaseEn, 5);
  put(legacy_models(app), M::Small, 9);
  put(local_models(app), M::Tiny, 3);
  put(legacy_models(app), M::Tiny, 7);  // the models folder wins
  use_engine(app, AsrEngineKind::Whisper, M::BaseEn);

  // Goes through the command layer, so key names and order are checked as the page receives them.
  auto answer = testing_support::call_command(app, "get_available_models");
  ASSERT_TRUE(answer) << answer.error();
  ASSERT_TRUE(answer->is_array());
  // Eleven entries, one per model type.
  ASSERT_EQ(answer->size(), 11u);

  const std::vector<std::string> order = {"TinyEn", "Tiny",   "BaseEn",  "Base",    "SmallEn",     "Small",
                                          "MediumEn", "Medium", "LargeV2", "LargeV3", "LargeV3Turbo"};
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ((*answer)[i]["model_type"], order[i]);

  // In field order: the page receives the keys as they stand here.
  const nlohmann::ordered_json expected[] = {
      {{"model_type", "TinyEn"}, {"display_name", "Tiny English"}, {"file_name", "ggml-tiny.en.bin"},
       {"size_label", "75 MB"}, {"speed_rating", 5}, {"accuracy_rating", 2}, {"english_only", true},
       {"downloaded", false}, {"active", false}, {"file_size", nullptr}},
      {{"model_type", "Tiny"}, {"display_name", "Tiny Multilingual"}, {"file_name", "ggml-tiny.bin"},
       {"size_label", "75 MB"}, {"speed_rating", 5}, {"accuracy_rating", 2}, {"english_only", false},
       {"downloaded", true}, {"active", false}, {"file_size", 3}},
      {{"model_type", "BaseEn"}, {"display_name", "Base English"}, {"file_name", "ggml-base.en.bin"},
       {"size_label", "142 MB"}, {"speed_rating", 4}, {"accuracy_rating", 3}, {"english_only", true},
       {"downloaded", true}, {"active", true}, {"file_size", 5}},
      {{"model_type", "Base"}, {"display_name", "Base Multilingual"}, {"file_name", "ggml-base.bin"},
       {"size_label", "142 MB"}, {"speed_rating", 4}, {"accuracy_rating", 3}, {"english_only", false},
       {"downloaded", false}, {"active", false}, {"file_size", nullptr}},
      {{"model_type", "SmallEn"}, {"display_name", "Small English"}, {"file_name", "ggml-small.en.bin"},
       {"size_label", "466 MB"}, {"speed_rating", 3}, {"accuracy_rating", 4}, {"english_only", true},
       {"downloaded", false}, {"active", false}, {"file_size", nullptr}},
      {{"model_type", "Small"}, {"display_name", "Small Multilingual"}, {"file_name", "ggml-small.bin"},
       {"size_label", "466 MB"}, {"speed_rating", 3}, {"accuracy_rating", 4}, {"english_only", false},
       {"downloaded", true}, {"active", false}, {"file_size", 9}},
      {{"model_type", "MediumEn"}, {"display_name", "Medium English"}, {"file_name", "ggml-medium.en.bin"},
       {"size_label", "1.5 GB"}, {"speed_rating", 2}, {"accuracy_rating", 5}, {"english_only", true},
       {"downloaded", false}, {"active", false}, {"file_size", nullptr}},
      {{"model_type", "Medium"}, {"display_name", "Medium Multilingual"}, {"file_name", "ggml-medium.bin"},
       {"size_label", "1.5 GB"}, {"speed_rating", 2}, {"accuracy_rating", 5}, {"english_only", false},
       {"downloaded", false}, {"active", false}, {"file_size", nullptr}},
      {{"model_type", "LargeV2"}, {"display_name", "Large v2"}, {"file_name", "ggml-large-v2.bin"},
       {"size_label", "3.1 GB"}, {"speed_rating", 1}, {"accuracy_rating", 5}, {"english_only", false},
       {"downloaded", false}, {"active", false}, {"file_size", nullptr}},
      {{"model_type", "LargeV3"}, {"display_name", "Large v3"}, {"file_name", "ggml-large-v3.bin"},
       {"size_label", "3.1 GB"}, {"speed_rating", 1}, {"accuracy_rating", 5}, {"english_only", false},
       {"downloaded", false}, {"active", false}, {"file_size", nullptr}},
      {{"model_type", "LargeV3Turbo"}, {"display_name", "Large v3 Turbo"}, {"file_name", "ggml-large-v3-turbo.bin"},
       {"size_label", "1.6 GB"}, {"speed_rating", 2}, {"accuracy_rating", 5}, {"english_only", false},
       {"downloaded", false}, {"active", false}, {"file_size", nullptr}},
  };
  // Whole-object equality also checks that the undownloaded entries carry a null file_size and not
  // a missing key.
  for (std::size_t i = 0; i < 11; ++i) EXPECT_EQ((*answer)[i], expected[i]) << i;
}

// active marks the selected model only while the Whisper engine is chosen, downloaded or not;
// under Parakeet no entry is active.
TEST(WhisperModelList, ActiveFollowsTheEngineAndTheSelection) {
  struct Case {
    AsrEngineKind engine;
    M selected;
    std::optional<M> active;
  };
  const Case cases[] = {
      {AsrEngineKind::Whisper, M::LargeV3, M::LargeV3},  // active even when not downloaded
      {AsrEngineKind::Whisper, M::TinyEn, M::TinyEn},
      {AsrEngineKind::Parakeet, M::TinyEn, std::nullopt},
  };
  for (const auto& c : cases) {
    TestApp app;
    put(local_models(app), M::TinyEn, 1);
    use_engine(app, c.engine, c.selected);
    // Comparing the optional with a model type is false for nullopt, so the Parakeet row expects
    // every entry inactive.
    for (const auto& info : whisper::models::get_available_models(app.handle()))
      EXPECT_EQ(info.active, c.active == info.model_type) << name_of(info.model_type) << " " << name_of(c.engine);
  }
}

// Listing creates the models folder as a side effect, and the downloaded check is a plain
// existence test, so a directory bearing a model's file name counts.
TEST(WhisperModelList, AskingCreatesTheModelsFolderAndAFolderNamedLikeAModelCounts) {
  TestApp app;
  ASSERT_FALSE(fs::exists(local_models(app)));
  auto list = whisper::models::get_available_models(app.handle());
  EXPECT_TRUE(fs::is_directory(local_models(app)));
  EXPECT_EQ(list.size(), 11u);
  fs::create_directories(local_models(app) / "ggml-base.bin");
  list = whisper::models::get_available_models(app.handle());
  // Index 3 is Base in the listing order, the model whose file name the directory took.
  EXPECT_TRUE(list[3].downloaded) << name_of(list[3].model_type);
}

TEST(WhisperModelList, WithoutALocalDataFolderNothingIsDownloaded) {
  TestApp app;
  put(local_models(app), M::TinyEn, 1);
  use_engine(app, AsrEngineKind::Whisper, M::TinyEn);
  // Set after the file is written: the file is still on disk, but without the variables the data
  // folder cannot be found, so nothing is downloaded and no size is given, while active still
  // follows the settings.
  NoHome no_home;
  auto list = whisper::models::get_available_models(app.handle());
  ASSERT_EQ(list.size(), 11u);
  for (const auto& info : list) {
    EXPECT_FALSE(info.downloaded);
    EXPECT_FALSE(info.file_size);
    EXPECT_EQ(info.active, info.model_type == M::TinyEn);
  }
}

// delete_model refuses the selected model whatever the engine, reports "Model not loaded" when no
// copy exists, and removes one copy per call, the models folder first.
TEST(DeleteModel, RefusalsAndWhatIsRemoved) {
  struct Case {
    const char* what;
    std::vector<std::pair<bool, M>> files;  // (in the legacy folder, model)
    bool folder_named_like_model = false;
    AsrEngineKind engine = AsrEngineKind::Whisper;
    M target;
    std::string answer;  // empty: success
    bool local_left, legacy_left;
  };
  // Compared exactly, prefix included, as the command returns it.
  const std::string active = "Model download failed: Cannot delete the active model. Switch to a different model first.";
  // The selection is BaseEn in every case.
  const Case cases[] = {
      {"the selected model", {{false, M::BaseEn}}, false, AsrEngineKind::Whisper, M::BaseEn, active, true, false},
      {"the selected model under Parakeet", {{false, M::BaseEn}}, false, AsrEngineKind::Parakeet, M::BaseEn, active,
       true, false},
      {"not downloaded", {}, false, AsrEngineKind::Whisper, M::Tiny, "Model not loaded", false, false},
      {"only in the legacy folder", {{true, M::Tiny}}, false, AsrEngineKind::Whisper, M::Tiny, "", false, false},
      {"in both folders", {{false, M::Tiny}, {true, M::Tiny}}, false, AsrEngineKind::Whisper, M::Tiny, "", false,
       true},
      {"a folder bearing the name", {}, true, AsrEngineKind::Whisper, M::Tiny, "IO error: ", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp app;
    use_engine(app, c.engine, M::BaseEn);
    // Every file is four bytes; only its folder matters here.
    for (auto [legacy, m] : c.files) put(legacy ? legacy_models(app) : local_models(app), m, 4);
    if (c.folder_named_like_model) fs::create_directories(local_models(app) / whisper::models::file_name(c.target));
    auto answer = testing_support::call_command(app, "delete_model", {{"modelType", name_of(c.target)}});
    // An empty expected answer means success, which the command reports as JSON null.
    if (c.answer.empty()) {
      EXPECT_TRUE(answer) << answer.error();
      if (answer) {
        EXPECT_TRUE(answer->is_null());
      }
    } else if (c.answer == "IO error: ") {
      ASSERT_FALSE(answer);
      EXPECT_TRUE(answer.error().starts_with(c.answer)) << answer.error();
      // The error must carry some detail after the prefix.
      EXPECT_GT(answer.error().size(), c.answer.size());
    } else {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error(), c.answer);
    }
    const auto name = whisper::models::file_name(c.target);
    EXPECT_EQ(fs::exists(local_models(app) / name), c.local_left);
    EXPECT_EQ(fs::exists(legacy_models(app) / name), c.legacy_left);
    // Nothing else moved.
    EXPECT_EQ(app.state().settings.with([](auto& s) { return s.selected_model; }), M::BaseEn);
  }
}

// The first call removes the local copy and the second the legacy one, logging that path; with no
// copy left, the third reports "Model not loaded".
TEST(DeleteModel, ASecondRequestRemovesTheLegacyCopy) {
  TestApp app;
  use_engine(app, AsrEngineKind::Whisper, M::BaseEn);
  put(local_models(app), M::Small, 1);
  put(legacy_models(app), M::Small, 2);
  LogCapture logs;
  ASSERT_TRUE(whisper::models::delete_model(app.handle(), M::Small));
  ASSERT_TRUE(whisper::models::delete_model(app.handle(), M::Small));
  EXPECT_FALSE(fs::exists(legacy_models(app) / "ggml-small.bin"));
  EXPECT_TRUE(logs.contains("[Models] Deleted model: Small Multilingual at " + (legacy_models(app) / "ggml-small.bin").string()));
  auto third = whisper::models::delete_model(app.handle(), M::Small);
  ASSERT_FALSE(third);
  EXPECT_EQ(third.error().display(), "Model not loaded");
}

// Without a data folder, deleting another model fails with an IO error. Deleting the selection
// still gets the active-model refusal, so that check does not depend on finding the folder.
TEST(DeleteModel, WithoutALocalDataFolder) {
  TestApp app;
  use_engine(app, AsrEngineKind::Whisper, M::BaseEn);
  NoHome no_home;
  auto other = whisper::models::delete_model(app.handle(), M::Tiny);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().display(), "IO error: Could not find local app data directory");
  auto selected = whisper::models::delete_model(app.handle(), M::BaseEn);
  ASSERT_FALSE(selected);
  EXPECT_EQ(selected.error().display(),
            "Model download failed: Cannot delete the active model. Switch to a different model first.");
}

// A successful selection stores the file's path from whichever folder holds it, bumps the engine
// generation, drops the cached engine and saves the setting. A missing file changes none of these.
TEST(SelectModel, SelectionMovesTheSettingThePathAndTheGeneration) {
  struct Case {
    const char* what;
    bool in_legacy;
    bool present;
    AsrEngineKind engine;
  };
  const Case cases[] = {
      {"models folder", false, true, AsrEngineKind::Whisper},
      {"legacy folder", true, true, AsrEngineKind::Whisper},
      {"under Parakeet", false, true, AsrEngineKind::Parakeet},
      {"not downloaded", false, false, AsrEngineKind::Whisper},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp app;
    auto& st = app.state();
    use_engine(app, c.engine, M::TinyEn);
    const fs::path dir = c.in_legacy ? legacy_models(app) : local_models(app);
    if (c.present) put(dir, M::Small, 1);
    auto engine = cpu_stand_in();
    st.whisper_engine.set(engine);
    // Taken before the call, so each bump is counted from here.
    const auto gen = st.engine_generation.load();

    auto answer = testing_support::call_command(app, "set_whisper_model", {{"modelType", "Small"}});
    // The missing-file case checks that nothing moved and skips the success checks.
    if (!c.present) {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error(), "Model not loaded");
      EXPECT_EQ(st.engine_generation.load(), gen);
      EXPECT_EQ(st.whisper_engine.get(), engine);
      EXPECT_FALSE(st.model_path.get());
      EXPECT_EQ(st.settings.with([](auto& s) { return s.selected_model; }), M::TinyEn);
      continue;
    }
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(st.model_path.get(), (dir / "ggml-small.bin").string());
    EXPECT_EQ(st.engine_generation.load(), gen + 1);
    // The cached engine is dropped rather than kept, so the next use must build one for the new
    // path.
    EXPECT_EQ(st.whisper_engine.get(), nullptr);
    EXPECT_EQ(st.settings.with([](auto& s) { return s.selected_model; }), M::Small);
    auto saved = settings::settings_path();
    ASSERT_TRUE(saved);
    // The setting file exists and names the model, so the selection was written out.
    EXPECT_NE(read(*saved).find("\"Small\""), std::string::npos) << "saved after the change";
    // Selecting it again still counts as a change.
    ASSERT_TRUE(whisper::models::set_whisper_model(app.handle(), M::Small));
    EXPECT_EQ(st.engine_generation.load(), gen + 2);
    auto current = testing_support::call_command(app, "get_current_model");
    ASSERT_TRUE(current);
    // get_current_model gives the display name only under Whisper; under Parakeet it is null even
    // with a Whisper path held.
    if (c.engine == AsrEngineKind::Whisper) EXPECT_EQ(*current, "Small Multilingual");
    else EXPECT_TRUE(current->is_null()) << "Parakeet chosen and its files absent";
  }
}

// A fresh app holds no model path, so there is no current model.
TEST(SelectModel, NoCurrentModelBeforeAPathIsHeld) {
  TestApp app;
  auto current = testing_support::call_command(app, "get_current_model");
  ASSERT_TRUE(current);
  EXPECT_TRUE(current->is_null());
}

// find_multilingual_fallback takes no app handle and finds files in both folders; English-only
// files are not candidates.
TEST(SelectModel, FallbackLooksAtBothFolders) {
  TestApp app;
  EXPECT_EQ(whisper::models::find_multilingual_fallback(M::SmallEn), std::nullopt);
  put(local_models(app), M::SmallEn, 1);
  put(legacy_models(app), M::LargeV2, 1);
  // LargeV2, found only in the legacy folder, is the one candidate.
  EXPECT_EQ(whisper::models::find_multilingual_fallback(M::SmallEn), M::LargeV2);
  put(local_models(app), M::Tiny, 1);
  // Tiny and LargeV2 tie, and the earlier entry of the listing wins.
  EXPECT_EQ(whisper::models::find_multilingual_fallback(M::SmallEn), M::Tiny) << "equal distance: listing order";
  put(legacy_models(app), M::Small, 1);
  // The multilingual twin of the English-only model beats every other candidate.
  EXPECT_EQ(whisper::models::find_multilingual_fallback(M::SmallEn), M::Small) << "the twin first";
}

// The language setter goes through the real model management: a non-English language moves an
// English-only selection to the downloaded multilingual model, and only to one that is there.
TEST(SelectModel, ANonEnglishLanguageSwitchesToTheDownloadedMultilingualModel) {
  // The selection is set straight in the settings, as a saved choice would be at start-up.
  TestApp app;
  put(local_models(app), M::TinyEn, 1);
  app.state().settings.with([](auto& s) { s.selected_model = M::TinyEn; });
  ASSERT_TRUE(testing_support::call_command(app, "set_language", {{"language", "de"}}));
  // German with no multilingual file downloaded leaves the English-only selection alone and still
  // succeeds.
  EXPECT_EQ(app.state().settings.with([](const auto& s) { return s.selected_model; }), M::TinyEn) << "nothing to switch to";
  put(local_models(app), M::Tiny, 1);
  ASSERT_TRUE(testing_support::call_command(app, "set_language", {{"language", "fr"}}));
  EXPECT_EQ(app.state().settings.with([](const auto& s) { return s.selected_model; }), M::Tiny);
  // The switch also updates the held model path, to the local Tiny file.
  EXPECT_EQ(app.state().model_path.get(), (local_models(app) / whisper::models::file_name(M::Tiny)).string());
}

// --- migration ---

struct MigrationCase {
  // Names the case in the trace.
  const char* what;
  // Models written to the legacy folder, six bytes each.
  std::vector<M> legacy;
  // Models already in the models folder, two bytes each, so the sizes show which copy survived.
  std::vector<M> local;
  // Whether the legacy folder exists at all; with it, a non-model file is added too.
  bool legacy_folder;
  // Migrated and failed counts, in that order, as in the "Complete" log line.
  whisper::models::MigrationCounts counts;
  // Each must be gone from the legacy folder and be six bytes in the models folder.
  std::vector<M> moved;  // gone from the legacy folder, now local
  std::vector<std::string> logged;
  std::vector<std::string> not_logged;
};

// A non-model file shows that only model file names are moved. A run over an absent folder logs a
// skip and no completion line. A model already local stays in both folders without a "Moving"
// line.
TEST(Migration, MovesModelFilesOutOfTheLegacyFolder) {
  const MigrationCase cases[] = {
      {"no legacy folder", {}, {}, false, {0, 0}, {},
       {"[Migration] No legacy models directory found, skipping migration"}, {"[Migration] Complete"}},
      {"empty legacy folder", {}, {}, true, {0, 0}, {}, {"[Migration] Complete: 0 migrated, 0 failed"}, {}},
      {"two models", {M::Base, M::TinyEn}, {}, true, {2, 0}, {M::TinyEn, M::Base},
       {"[Migration] Renamed Tiny English successfully", "[Migration] Renamed Base Multilingual successfully",
        "[Migration] Complete: 2 migrated, 0 failed"},
       {}},
      {"already local", {M::Tiny}, {M::Tiny}, true, {0, 0}, {},
       {"[Migration] Tiny Multilingual already in local dir, skipping", "[Migration] Complete: 0 migrated, 0 failed"},
       {"[Migration] Moving"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp app;
    LogCapture logs;
    if (c.legacy_folder) fs::create_directories(legacy_models(app));
    for (M m : c.legacy) put(legacy_models(app), m, 6);
    for (M m : c.local) put(local_models(app), m, 2);
    // Left in place by migration, which the folder checks below rely on.
    if (c.legacy_folder) std::ofstream(legacy_models(app) / "notes.txt") << "not a model";

    // Migrates from the environment alone, with no app handle.
    EXPECT_EQ(whisper::models::migrate_legacy_models(), c.counts);
    for (M m : c.moved) {
      EXPECT_FALSE(fs::exists(legacy_models(app) / whisper::models::file_name(m)));
      EXPECT_EQ(fs::file_size(local_models(app) / whisper::models::file_name(m)), 6u);
    }
    for (M m : c.local) {
      EXPECT_EQ(fs::file_size(local_models(app) / whisper::models::file_name(m)), 2u) << "the local copy stays";
      EXPECT_TRUE(fs::exists(legacy_models(app) / whisper::models::file_name(m))) << "and so does the legacy one";
    }
    if (c.legacy_folder) {
      EXPECT_TRUE(fs::is_directory(legacy_models(app))) << "the legacy folder is never removed";
      EXPECT_TRUE(fs::exists(legacy_models(app) / "notes.txt"));
    }
    for (const auto& l : c.logged) EXPECT_TRUE(logs.contains(l)) << l << "\n" << logs.dump();
    for (const auto& l : c.not_logged) EXPECT_FALSE(logs.contains(l)) << l << "\n" << logs.dump();
    // The listing order: TinyEn is moved before Base.
    if (c.moved.size() == 2) {
      // Base was written first, yet TinyEn is moved first: files go in the listing order, not the
      // directory's. Comparing the find_if iterators compares positions in the log.
      const auto msgs = logs.messages();
      auto at = [&](const std::string& s) {
        return std::find_if(msgs.begin(), msgs.end(), [&](auto& m) { return m.find(s) != std::string::npos; });
      };
      EXPECT_LT(at("Renamed Tiny English"), at("Renamed Base Multilingual"));
    }
    // A second run finds nothing left to do.
    EXPECT_EQ(whisper::models::migrate_legacy_models(), (whisper::models::MigrationCounts{0, 0}));
  }
}

// The local and the roaming folders coincide (the same path, or the same folder by another way).
TEST(Migration, SameFolderForLocalAndRoamingDoesNothing) {
  struct Case {
    const char* what;
    bool through_link;
  };
  // Copied by value; each case gets a fresh app and a fresh environment.
  for (const Case c : {Case{"same path", false}, Case{"through a link", true}}) {
    SCOPED_TRACE(c.what);
    TestApp app;
    const fs::path local_root = app.root() / "local";
    fs::create_directories(local_root);
    fs::path roaming_root = local_root;
    if (c.through_link) {
      roaming_root = app.root() / "roaming-link";
      fs::create_directory_symlink(local_root, roaming_root);
    }
    ::setenv("XDG_CONFIG_HOME", roaming_root.c_str(), 1);
    // The file sits where both roots point, so moving it would move it onto itself.
    put(local_models(app), M::Base, 3);
    LogCapture logs;
    EXPECT_EQ(whisper::models::migrate_legacy_models(), (whisper::models::MigrationCounts{0, 0}));
    EXPECT_EQ(fs::file_size(local_models(app) / "ggml-base.bin"), 3u);
    // Neither the completion line nor a per-file skip appears, so coinciding folders are detected
    // before any file is looked at, by path or through the link.
    EXPECT_FALSE(logs.contains("[Migration] Complete")) << logs.dump();
    EXPECT_FALSE(logs.contains("already in local dir")) << logs.dump();
  }
}

// A legacy folder on another file system: the rename fails and the file is copied instead; what can
// be copied neither stays behind and counts as failed.
TEST(Migration, CopiesAcrossFileSystemsAndCountsWhatCannotMove) {
  // Files in /dev/shm and the temporary folder differ in st_dev when they sit on separate file
  // systems, where a rename between them fails.
  const fs::path shm = "/dev/shm";
  struct stat a{}, b{};
  // Skipped when either stat fails or both share a device, since the copy path would not run.
  if (::stat(shm.c_str(), &a) != 0 || ::stat(fs::temp_directory_path().c_str(), &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "needs /dev/shm on a file system of its own";
  TestApp app;
  std::random_device rd;
  // A random suffix keeps runs apart in the shared /dev/shm, which the TestApp does not own.
  const fs::path roaming_root = shm / ("sayloom-test-roaming-" + std::to_string(rd()));
  ::setenv("XDG_CONFIG_HOME", roaming_root.c_str(), 1);
  // The legacy models folder under the app's folder in the roaming root.
  const fs::path legacy = roaming_root / "com.sayloom.app" / "models";
  put(legacy, M::Tiny, 11);
  // A directory can be neither renamed across devices nor copied as a file, so it is the one
  // failure.
  fs::create_directories(legacy / "ggml-base.bin");  // a folder: neither renamed across nor copied
  fs::create_directories(local_models(app));
  LogCapture logs;
  // One file copied, one failure.
  EXPECT_EQ(whisper::models::migrate_legacy_models(), (whisper::models::MigrationCounts{1, 1}));
  EXPECT_EQ(fs::file_size(local_models(app) / "ggml-tiny.bin"), 11u);
  EXPECT_FALSE(fs::exists(legacy / "ggml-tiny.bin"));
  EXPECT_TRUE(logs.contains("[Migration] Copied Tiny Multilingual successfully")) << logs.dump();
  EXPECT_TRUE(logs.contains("[Migration] Failed to migrate Base Multilingual: ")) << logs.dump();
  EXPECT_FALSE(fs::exists(local_models(app) / "ggml-base.bin"));
  EXPECT_TRUE(fs::exists(legacy / "ggml-base.bin")) << "what failed stays where it was";
  EXPECT_TRUE(logs.contains("[Migration] Complete: 1 migrated, 1 failed"));
  // The file that stayed is still found, but not as a model of the models folder.
  fs::remove(local_models(app) / "ggml-tiny.bin");
  // The legacy leftover is not counted, since this check reads only the models folder.
  EXPECT_FALSE(whisper::models::any_model_downloaded());
  auto found = whisper::models::model_path(M::Base);
  // The outer result is a success and the inner optional holds a path.
  ASSERT_TRUE(found && *found);
  EXPECT_EQ(**found, legacy / "ggml-base.bin");
  std::error_code ec;
  // Cleaned by hand with an error code, so a failure here does not throw.
  fs::remove_all(roaming_root, ec);
}

// At start-up a persisted model found in either folder is kept. Otherwise the first downloaded
// model in the listing order is taken, so BaseEn before Base and TinyEn before Tiny. With nothing
// found the selection stays and no path is held.
TEST(StartupChoice, PersistedModelElseTheFirstOfTheListingOrder) {
  struct Case {
    const char* what;
    M persisted;
    std::vector<std::pair<bool, M>> files;  // (in the legacy folder, model)
    M selected_after;
    std::optional<std::pair<bool, M>> path;  // the file AppState.model_path names
    std::string logged;
  };
  const Case cases[] = {
      {"persisted present", M::Small, {{false, M::Small}, {false, M::TinyEn}}, M::Small, {{false, M::Small}},
       "[Models] Loaded persisted model: Small Multilingual from "},
      {"persisted only in the legacy folder", M::Small, {{true, M::Small}, {false, M::TinyEn}}, M::Small,
       {{true, M::Small}}, "[Models] Loaded persisted model: Small Multilingual from "},
      {"persisted missing", M::LargeV3, {{false, M::SmallEn}, {false, M::Base}}, M::Base, {{false, M::Base}},
       "[Models] Auto-loaded model: Base Multilingual from "},
      {"English-only first within a size", M::LargeV3, {{true, M::Tiny}, {false, M::TinyEn}}, M::TinyEn,
       {{false, M::TinyEn}}, "[Models] Persisted model Large v3 not found on disk, falling back to auto-detect"},
      {"nothing anywhere", M::LargeV3, {}, M::LargeV3, std::nullopt, "[Models] No downloaded models found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp app;
    use_engine(app, AsrEngineKind::Whisper, c.persisted);
    for (auto [legacy, m] : c.files) put(legacy ? legacy_models(app) : local_models(app), m, 1);
    LogCapture logs;
    const auto gen = app.state().engine_generation.load();
    // Run with an app handle, as at start-up.
    whisper::models::auto_load_model(app.handle());
    EXPECT_EQ(app.state().settings.with([](auto& s) { return s.selected_model; }), c.selected_after);
    if (c.path) {
      const fs::path dir = c.path->first ? legacy_models(app) : local_models(app);
      EXPECT_EQ(app.state().model_path.get(), (dir / whisper::models::file_name(c.path->second)).string());
    } else {
      EXPECT_FALSE(app.state().model_path.get());
    }
    EXPECT_TRUE(logs.contains(c.logged)) << logs.dump();
    // Unlike set_whisper_model, the start-up choice leaves the engine generation alone.
    EXPECT_EQ(app.state().engine_generation.load(), gen);
    auto saved = settings::settings_path();
    ASSERT_TRUE(saved);
    // The settings file is absent afterwards, so even a changed selection is not written out.
    EXPECT_FALSE(fs::exists(*saved)) << "the choice is not saved";
  }
}

// Legacy files do not count here; only the models folder is read.
TEST(StartupChoice, AnyModelDownloadedLooksOnlyAtTheModelsFolder) {
  TestApp app;
  EXPECT_FALSE(whisper::models::any_model_downloaded());
  put(legacy_models(app), M::Medium, 1);
  EXPECT_FALSE(whisper::models::any_model_downloaded());
  put(local_models(app), M::LargeV3Turbo, 1);
  EXPECT_TRUE(whisper::models::any_model_downloaded());
  // Without the home variables the models folder cannot be found, so even the local file is
  // missed.
  NoHome no_home;
  EXPECT_FALSE(whisper::models::any_model_downloaded());
}

// --- GPU sentinel ---

TEST(GpuSentinel, WriteClearAndAMissingDataFolder) {
  // The sentinel path is the file gpu_inference_active in the data folder.
  TestApp app;
  LogCapture logs("debug");
  const auto path = whisper::engine::gpu_sentinel_path();
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, app.data_dir() / "gpu_inference_active");

  whisper::engine::write_gpu_sentinel();
  // Writing does not create the data folder: the write fails and is logged.
  EXPECT_FALSE(fs::exists(*path)) << "the data folder is not created";
  EXPECT_TRUE(logs.contains("[GPU Sentinel] Failed to write sentinel file: ")) << logs.dump();

  fs::create_directories(app.data_dir());
  whisper::engine::write_gpu_sentinel();
  // Two writes leave "1", so the file is overwritten, not appended to.
  whisper::engine::write_gpu_sentinel();
  EXPECT_EQ(read(*path), "1");
  EXPECT_TRUE(logs.contains("[GPU Sentinel] Sentinel written: " + path->string()));

  whisper::engine::clear_gpu_sentinel();
  EXPECT_FALSE(fs::exists(*path));
  EXPECT_TRUE(logs.contains("[GPU Sentinel] Sentinel cleared"));
  const auto before = logs.lines().size();
  whisper::engine::clear_gpu_sentinel();
  // Clearing an absent file is silent; the later checks use this line count.
  EXPECT_EQ(logs.lines().size(), before) << "clearing an absent file logs nothing";

  // Without the home variables there is no path: write and clear both return without logging.
  NoHome no_home;
  EXPECT_FALSE(whisper::engine::gpu_sentinel_path());
  whisper::engine::write_gpu_sentinel();
  whisper::engine::clear_gpu_sentinel();
  EXPECT_EQ(logs.lines().size(), before);
}

// get_gpu_status reports the cached engine as JSON: null with none, else its backend and GPU flag,
// with flash_attn false in both rows.
TEST(GpuSentinel, StatusOfTheCachedEngine) {
  TestApp app;
  struct Case {
    std::shared_ptr<whisper::engine::WhisperEngine> engine;
    std::string json;
  };
  const Case cases[] = {
      {nullptr, "null"},
      {cpu_stand_in(), R"({"gpu_enabled":false,"backend":"CPU","flash_attn":false})"},
      {std::make_shared<whisper::engine::WhisperEngine>("Vulkan", true, nullptr),
       R"({"gpu_enabled":true,"backend":"Vulkan","flash_attn":false})"},
  };
  for (const auto& c : cases) {
    // One app serves every row; each set replaces the cached engine before the command reads it.
    app.state().whisper_engine.set(c.engine);
    auto answer = testing_support::call_command(app, "get_gpu_status");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->dump(), c.json);
  }
}

}  // namespace
