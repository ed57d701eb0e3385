// The Parakeet preload fills the engine cache, but never with an engine built under older settings.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "parakeet/engine.hpp"
#include "parakeet/models.hpp"
#include "parakeet/preload.hpp"
#include "support/command_call.hpp"
#include "support/log_capture.hpp"
#include "support/test_app.hpp"
#include "tiny_model.hpp"
#include "settings_actions/gpu_settings.hpp"
#include "whisper/models_startup.hpp"

namespace {

const std::vector<std::string> kVocab = {"\xE2\x96\x81ok", "<blk>"};

class ParakeetPreload : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    tiny_model::use_built_runtime();
    dir_ = new std::filesystem::path(tiny_model::fresh_dir("preload"));
    tiny_model::write_model(*dir_, kVocab, 2, {{0, 1}});
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*dir_);
    delete dir_;
  }
  std::shared_ptr<parakeet::engine::ParakeetEngine> engine() {
    auto e = parakeet::engine::load(dir_->string(), false);
    EXPECT_TRUE(e) << e.error().display();
    return e ? *e : nullptr;
  }
  // Waits for the background task to finish (the slot filled or the task's work drained).
  void drain() { app_.rt().shutdown(); }
  static std::filesystem::path* dir_;
  testing_support::TestApp app_;
};
std::filesystem::path* ParakeetPreload::dir_ = nullptr;

TEST_F(ParakeetPreload, StoresOnlyIntoAnEmptySlotUnderTheSameGeneration) {
  auto& st = app_.state();
  const auto gen = st.engine_generation.load();
  auto first = engine();
  EXPECT_TRUE(parakeet::models::store_preloaded_engine(st, first, gen));
  EXPECT_EQ(st.parakeet_engine.get(), first);
  // A second engine finishing later is released; the cached one stays.
  EXPECT_FALSE(parakeet::models::store_preloaded_engine(st, engine(), gen));
  EXPECT_EQ(st.parakeet_engine.get(), first);
  // A setting change advances the generation and empties the slot: an engine begun before it is dropped.
  st.engine_generation.fetch_add(1);
  st.parakeet_engine.take();
  EXPECT_FALSE(parakeet::models::store_preloaded_engine(st, engine(), gen));
  EXPECT_EQ(st.parakeet_engine.get(), nullptr);
}

TEST_F(ParakeetPreload, TheTaskLoadsWarmsAndCachesAUsableEngine) {
  parakeet::models::preload_task(app_.handle(), *dir_, false, app_.state().engine_generation.load());
  drain();
  auto cached = app_.state().parakeet_engine.get();
  ASSERT_NE(cached, nullptr);
  auto t = parakeet::engine::transcribe(*cached, std::vector<float>(16000, 0.1f));
  ASSERT_TRUE(t) << t.error().display();
  EXPECT_EQ(t->text, "ok");
}

TEST_F(ParakeetPreload, ATaskBegunBeforeASettingChangeLeavesTheSlotEmpty) {
  const auto gen = app_.state().engine_generation.load();
  app_.state().engine_generation.fetch_add(1);  // e.g. the Parakeet GPU setter ran meanwhile
  parakeet::models::preload_task(app_.handle(), *dir_, false, gen);
  drain();
  EXPECT_EQ(app_.state().parakeet_engine.get(), nullptr);
}

TEST_F(ParakeetPreload, AFailedLoadLeavesTheSlotAsItWas) {
  auto empty = tiny_model::fresh_dir("preload-empty");
  parakeet::models::preload_task(app_.handle(), empty, false, app_.state().engine_generation.load());
  drain();
  EXPECT_EQ(app_.state().parakeet_engine.get(), nullptr);
  std::filesystem::remove_all(empty);
}

// The preload as the pages and the start-up routine start it, with the tiny model in the
// application's own Parakeet model folder.
class ParakeetPreloadStart : public ParakeetPreload {
protected:
  void install_model() {
    auto dir = parakeet::models::model_dir();
    ASSERT_TRUE(dir);
    tiny_model::write_model(*dir, kVocab, 2, {{0, 1}});
    ASSERT_TRUE(parakeet::models::is_downloaded());
  }
  // Holds every worker of the runtime until released, so a started preload's task cannot run yet.
  void hold_workers() {
    std::shared_future<void> released = gate_.get_future().share();
    for (int i = 0; i < 4; ++i) app_.rt().spawn([released] { released.wait(); });
  }
  void release_workers() { gate_.set_value(); }
  static constexpr const char* kTarget = "sayloom_lib::parakeet::models";
  std::promise<void> gate_;
  testing_support::LogCapture logs_;
};

TEST_F(ParakeetPreloadStart, WithoutTheModelTheCommandAnswersAndStartsNothing) {
  const auto answer = testing_support::call_command(app_, "trigger_parakeet_preload");
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(*answer, nullptr);
  drain();
  EXPECT_EQ(app_.state().parakeet_engine.get(), nullptr);
  EXPECT_TRUE(logs_.has(kTarget, spdlog::level::info, "[Parakeet][Preload] Parakeet TDT 0.6B v3 not downloaded, skipping"));
  EXPECT_TRUE(app_.events().names().empty());
}

TEST_F(ParakeetPreloadStart, TheCommandCachesAWarmedEngineWithoutEvents) {
  install_model();
  const auto answer = testing_support::call_command(app_, "trigger_parakeet_preload");
  ASSERT_TRUE(answer.has_value()) << answer.error();
  drain();
  auto cached = app_.state().parakeet_engine.get();
  ASSERT_NE(cached, nullptr) << logs_.dump();
  EXPECT_EQ(cached->requested_ep, "Cpu");
  EXPECT_TRUE(logs_.has("sayloom_lib::parakeet::engine", spdlog::level::info, "[Parakeet] Warmup complete in"));
  EXPECT_TRUE(logs_.has(kTarget, spdlog::level::info, "[Parakeet][Preload] Engine cached"));
  EXPECT_TRUE(app_.events().names().empty());
  // A further request finds it cached and leaves it in place.
  parakeet::models::preload_engine(app_.handle());
  drain();
  EXPECT_EQ(app_.state().parakeet_engine.get(), cached);
  EXPECT_TRUE(logs_.has(kTarget, spdlog::level::info, "[Parakeet][Preload] Engine already cached, skipping"));
}

TEST_F(ParakeetPreloadStart, TheGenerationIsNotedWhenThePreloadIsAskedFor) {
  install_model();
  hold_workers();
  parakeet::models::preload_engine(app_.handle());
  app_.state().engine_generation.fetch_add(1);  // a GPU or engine setter ran before the load began
  release_workers();
  drain();
  EXPECT_EQ(app_.state().parakeet_engine.get(), nullptr) << logs_.dump();
  EXPECT_FALSE(logs_.has(kTarget, spdlog::level::info, "[Parakeet][Preload] Engine cached"));
}

TEST_F(ParakeetPreloadStart, TwoPreloadsAtOnceLeaveOneEngineCached) {
  install_model();
  hold_workers();
  parakeet::models::preload_engine(app_.handle());
  parakeet::models::preload_engine(app_.handle());
  release_workers();
  drain();
  EXPECT_NE(app_.state().parakeet_engine.get(), nullptr);
  std::size_t cached_lines = 0;
  for (const auto& m : logs_.messages()) cached_lines += m == "[Parakeet][Preload] Engine cached";
  EXPECT_EQ(cached_lines, 1u) << logs_.dump();
  EXPECT_TRUE(logs_.has("sayloom_lib::parakeet::engine", spdlog::level::info, "[Parakeet] Model loaded in"));
}

TEST_F(ParakeetPreloadStart, TheGpuSetterReplacesTheCachedEngineWithOneForTheNewValue) {
  install_model();
  app_.state().settings.with([](settings::AppSettings& s) { s.asr_engine = AsrEngineKind::Parakeet; });
  auto old = engine();
  app_.state().parakeet_engine.set(old);
  ASSERT_TRUE(settings::set_parakeet_use_gpu(app_.handle(), true).has_value());
  drain();
  auto cached = app_.state().parakeet_engine.get();
  ASSERT_NE(cached, nullptr) << logs_.dump();
  EXPECT_NE(cached, old);
  // GPU use was asked for; without DirectML here the sessions run on the CPU.
  EXPECT_EQ(cached->requested_ep, "DirectML");
  auto t = parakeet::engine::transcribe(*cached, std::vector<float>(16000, 0.1f));
  ASSERT_TRUE(t) << t.error().display();
  EXPECT_EQ(t->text, "ok");
}

TEST_F(ParakeetPreloadStart, StartUpPreloadsParakeetOnlyWhenItIsTheChosenEngine) {
  install_model();
  whisper::models::prepare_models_at_startup(app_.handle());
  drain();
  EXPECT_EQ(app_.state().parakeet_engine.get(), nullptr);

  testing_support::TestApp chosen;
  chosen.state().settings.with([](settings::AppSettings& s) { s.asr_engine = AsrEngineKind::Parakeet; });
  install_model();  // the model folder of the second application's data folder
  whisper::models::prepare_models_at_startup(chosen.handle());
  chosen.rt().shutdown();
  EXPECT_NE(chosen.state().parakeet_engine.get(), nullptr) << logs_.dump();
}

}  // namespace
