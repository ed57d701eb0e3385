#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "shell/command_table.hpp"
#include "support/command_call.hpp"
#include "support/test_app.hpp"

using nlohmann::json;
using shell::Answer;

using testing_support::call_command;

// The model and engine rows reach their bodies with the pages' argument forms.
TEST(ModelCommands, RowsReachTheModelAndEngineBodies) {
  testing_support::TestApp app;
  EXPECT_EQ(call_command(app, "get_asr_engine"), Answer(json("Whisper")));
  EXPECT_EQ(call_command(app, "set_asr_engine", {{"kind", {{"Parakeet", nullptr}}}}), Answer(json(nullptr)));
  EXPECT_EQ(call_command(app, "get_asr_engine"), Answer(json("Parakeet")));
  EXPECT_EQ(app.state().settings_copy().asr_engine, AsrEngineKind::Parakeet);

  auto models = call_command(app, "get_available_models");
  ASSERT_TRUE(models);
  EXPECT_EQ(models->size(), 11u);
  EXPECT_EQ(call_command(app, "get_current_model"), Answer(json(nullptr)));
  // Nothing is downloaded in a fresh data folder, so selecting a model is refused.
  EXPECT_EQ(call_command(app, "set_whisper_model", {{"modelType", "Base"}}), Answer(std::unexpected("Model not loaded")));
  auto bad = call_command(app, "delete_model", {{"modelType", "base"}});
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().find("unknown variant `base`"), std::string::npos) << bad.error();
  auto gpu = call_command(app, "get_gpu_status");
  ASSERT_TRUE(gpu);
  EXPECT_TRUE(gpu->contains("gpu_enabled"));
}
