// The Parakeet preload fills the engine cache, but never with an engine built under older settings.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "parakeet/engine.hpp"
#include "parakeet/preload.hpp"
#include "support/test_app.hpp"
#include "tiny_model.hpp"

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

}  // namespace
