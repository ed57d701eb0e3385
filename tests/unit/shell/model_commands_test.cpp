/*
 * Calls the model and engine commands through the real table on fresh test apps. It covers getting
 * and setting the engine, the model list, and refusing a model selection when nothing is
 * downloaded. It also covers the parakeet list built from files on disk and the chosen engine,
 * cache clearing on every engine change, and the guard against deleting the active parakeet model.
 * The table-driven test makes a new TestApp for each case, so files written for one case do not
 * show up in the next.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "shell/command_table.hpp"
#include "support/command_call.hpp"
#include "support/log_capture.hpp"
#include "support/stand_in_engine.hpp"
#include "support/test_app.hpp"

using nlohmann::json;
using shell::Answer;

using testing_support::call_command;

// The model and engine rows reach their bodies with the pages' argument forms.
TEST(ModelCommands, RowsReachTheModelAndEngineBodies) {
  testing_support::TestApp app;
  EXPECT_EQ(call_command(app, "get_asr_engine"), Answer(json("Whisper")));
  // kind is sent as an object holding the variant name with a null value; the command accepts this
  // form as well as the plain string used below.
  EXPECT_EQ(call_command(app, "set_asr_engine", {{"kind", {{"Parakeet", nullptr}}}}), Answer(json(nullptr)));
  EXPECT_EQ(call_command(app, "get_asr_engine"), Answer(json("Parakeet")));
  // The choice is stored in the app settings, not only reported back.
  EXPECT_EQ(app.state().settings_copy().asr_engine, AsrEngineKind::Parakeet);

  auto models = call_command(app, "get_available_models");
  ASSERT_TRUE(models);
  // Eleven entries, as many as the model type names the argument reader lists.
  EXPECT_EQ(models->size(), 11u);
  EXPECT_EQ(call_command(app, "get_current_model"), Answer(json(nullptr)));
  // Nothing is downloaded in a fresh data folder, so selecting a model is refused.
  EXPECT_EQ(call_command(app, "set_whisper_model", {{"modelType", "Base"}}), Answer(std::unexpected("Model not loaded")));
  // Model type names match case-sensitively, so "base" fails while the argument is read.
  auto bad = call_command(app, "delete_model", {{"modelType", "base"}});
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().find("unknown variant `base`"), std::string::npos) << bad.error();
  EXPECT_EQ(call_command(app, "get_gpu_status"), Answer(json(nullptr))) << "no engine cached";
}

namespace {
namespace fs = std::filesystem;
// The three files that must all be present and non-empty for the model to count as downloaded.
const char* const kParakeetFiles[] = {"encoder-model.int8.onnx", "decoder_joint-model.int8.onnx", "vocab.txt"};
fs::path parakeet_folder(const testing_support::TestApp& app) {
  return app.data_dir() / "models" / "parakeet-tdt-0.6b-v3";
}
}  // namespace

// The one Parakeet entry as the pages list it, for the files on disk and the engine choice.
TEST(ParakeetModelCommands, TheListFollowsTheFilesAndTheEngineChoice) {
  // on_disk_bytes sums the sizes of the files present: "a 0\n" is 4, "xx" plus "" plus "v" is 3,
  // "xx" plus "y" plus "v" is 4, and it is null when nothing is on disk. An empty model file keeps
  // downloaded false, and active follows only the engine choice.
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, std::string>> files;
    AsrEngineKind engine;
    bool downloaded;
    json on_disk_bytes;
  };
  const Case cases[] = {
      {"nothing on disk", {}, AsrEngineKind::Whisper, false, nullptr},
      {"only the vocabulary", {{"vocab.txt", "a 0\n"}}, AsrEngineKind::Parakeet, false, 4},
      {"an empty model file", {{"encoder-model.int8.onnx", "xx"}, {"decoder_joint-model.int8.onnx", ""}, {"vocab.txt", "v"}},
       AsrEngineKind::Whisper, false, 3},
      {"all three", {{"encoder-model.int8.onnx", "xx"}, {"decoder_joint-model.int8.onnx", "y"}, {"vocab.txt", "v"}},
       AsrEngineKind::Parakeet, true, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TestApp app;
    // The engine is set directly in the settings, so only the list command is exercised.
    app.state().settings.with([&](settings::AppSettings& s) { s.asr_engine = c.engine; });
    // The folder is made only when there are files, so the first case also shows that listing
    // creates it.
    if (!c.files.empty()) fs::create_directories(parakeet_folder(app));
    for (const auto& [name, bytes] : c.files) std::ofstream(parakeet_folder(app) / name) << bytes;
    auto list = call_command(app, "get_available_parakeet_models");
    ASSERT_TRUE(list) << list.error();
    EXPECT_EQ(*list, nlohmann::ordered_json::array({{{"model_kind", "TdtV3Int8"},
                                   {"display_name", "Parakeet TDT 0.6B v3"},
                                   {"size_label", "670 MB"},
                                   {"model_id", "parakeet-tdt-0.6b-v3-int8"},
                                   {"downloaded", c.downloaded},
                                   {"active", c.engine == AsrEngineKind::Parakeet},
                                   {"on_disk_bytes", c.on_disk_bytes},
                                   {"availability", {{"available", true}, {"reason", nullptr}}}}}));
    EXPECT_TRUE(fs::is_directory(parakeet_folder(app))) << "asking creates the folder";
  }
}

// Changing the engine empties both engine caches and advances the generation, even for the engine
// already chosen; the active Parakeet model cannot be deleted.
TEST(ParakeetModelCommands, EngineChangeClearsTheCachesAndGuardsTheActiveModel) {
  testing_support::TestApp app;
  testing_support::LogCapture logs;
  auto& st = app.state();
  fs::create_directories(parakeet_folder(app));
  for (const char* name : kParakeetFiles) std::ofstream(parakeet_folder(app) / name) << "x";
  // An unfinished download next to the model files; deleting the model must leave it.
  std::ofstream(parakeet_folder(app) / "vocab.txt.download.tmp") << "partial";

  // Setting the engine already chosen must still clear the caches and advance the generation.
  for (const char* kind : {"Parakeet", "Parakeet"}) {
    // Both caches are filled before each call so finding them empty afterwards shows the call
    // cleared them.
    st.whisper_engine.set(testing_support::stand_in_whisper_engine());
    st.parakeet_engine.set(testing_support::stand_in_parakeet_engine());
    const auto generation = st.engine_generation.load();
    EXPECT_EQ(call_command(app, "set_asr_engine", {{"kind", kind}}), Answer(json(nullptr)));
    EXPECT_EQ(st.whisper_engine.get(), nullptr);
    EXPECT_EQ(st.parakeet_engine.get(), nullptr);
    EXPECT_EQ(st.engine_generation.load(), generation + 1);
  }
  EXPECT_TRUE(logs.has("sayloom_lib::parakeet::models", spdlog::level::info,
                       "[Parakeet] Active ASR engine set to Parakeet (caches cleared)"));

  // Deleting while the parakeet engine is chosen is refused with this text, and no file is
  // removed.
  EXPECT_EQ(call_command(app, "delete_parakeet_model", {{"modelKind", "TdtV3Int8"}}),
            Answer(std::unexpected(std::string("Model download failed: Cannot delete the active Parakeet model. Switch "
                                               "engine first."))));
  for (const char* name : kParakeetFiles) EXPECT_TRUE(fs::exists(parakeet_folder(app) / name)) << name;

  // After switching engines, deleting removes the three model files and logs each deleted path;
  // the log check looks for vocab.txt.
  EXPECT_EQ(call_command(app, "set_asr_engine", {{"kind", "Whisper"}}), Answer(json(nullptr)));
  EXPECT_EQ(call_command(app, "delete_parakeet_model", {{"modelKind", "TdtV3Int8"}}), Answer(json(nullptr)));
  for (const char* name : kParakeetFiles) EXPECT_FALSE(fs::exists(parakeet_folder(app) / name)) << name;
  EXPECT_TRUE(fs::exists(parakeet_folder(app) / "vocab.txt.download.tmp")) << "an unfinished download stays";
  EXPECT_TRUE(logs.has("sayloom_lib::parakeet::models", spdlog::level::info,
                       "[Parakeet] Deleted " + (parakeet_folder(app) / "vocab.txt").string()));
}
