// The Whisper preload with the generated model: its events, the engine slot, the engine
// generation, and the GPU sentinel around its work.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "hotkeys/pipeline_services.hpp"
#include "settings_store/settings_store.hpp"
#include "support/command_call.hpp"
#include "support/test_app.hpp"
#include "whisper/gpu_sentinel.hpp"
#include "whisper/log_capture.hpp"
#include "whisper/models_preload.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::LogCapture;
using testing_support::TestApp;
using nlohmann::json;

const std::string kModel = SAYLOOM_TEST_MODEL;

std::shared_ptr<whisper::engine::WhisperEngine> stand_in() {
  return std::make_shared<whisper::engine::WhisperEngine>("CPU", false, nullptr);
}

std::string bogus_model(TestApp& app) {
  fs::create_directories(app.data_dir());
  const fs::path p = app.data_dir() / "ggml-bogus.bin";
  std::ofstream(p) << "not a model";
  return p.string();
}

// GPU use is on by default; these tests load on the CPU unless they say otherwise.
void cpu_only(TestApp& app) {
  app.state().settings.with([](settings::AppSettings& s) { s.use_gpu = false; });
}

// Index of the first line holding the text, or -1.
long line_of(const LogCapture& logs, const std::string& text) {
  const auto lines = logs.lines();
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(text) != std::string::npos) return static_cast<long>(i);
  return -1;
}

TEST(WhisperPreload, EventSequences) {
  struct Case {
    const char* what;
    enum { NoPath, GoodModel, BadModel } model;
    bool cached;
    bool in_flight;  // another preload already runs
    std::vector<std::string> events;
    std::optional<json> completion;
    std::string logged;
  };
  const json skipped = {{"success", true}, {"skipped", true}};
  const Case cases[] = {
      {"no model chosen", Case::NoPath, false, false, {"engine-preload-complete"}, skipped,
       "[Preload] No model loaded, skipping engine preload"},
      {"engine already cached", Case::GoodModel, true, false, {"engine-preload-complete"}, skipped,
       "[Preload] Engine already cached, skipping"},
      {"another preload runs", Case::GoodModel, false, true, {}, std::nullopt, "[Preload] Already in progress, skipping"},
      {"loads and caches", Case::GoodModel, false, false, {"engine-preload-started", "engine-preload-complete"},
       json{{"success", true}}, "[Preload] Engine cached successfully"},
      {"model rejected", Case::BadModel, false, false, {"engine-preload-started", "engine-preload-complete"},
       json{{"success", false},
            {"error", "Whisper error: Failed to load model: Failed to create a new whisper context."}},
       "[Preload] Engine load failed: Whisper error: Failed to load model"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp app;
    LogCapture logs;
    auto& st = app.state();
    cpu_only(app);
    if (c.model == Case::GoodModel) st.model_path.set(kModel);
    if (c.model == Case::BadModel) st.model_path.set(bogus_model(app));
    auto cached = c.cached ? stand_in() : nullptr;
    st.whisper_engine.set(cached);
    st.preload_in_flight.store(c.in_flight);

    auto answer = testing_support::call_command(app, "trigger_engine_preload");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_TRUE(answer->is_null());
    if (c.completion) {
      ASSERT_TRUE(app.events().wait_for("engine-preload-complete", std::chrono::seconds(30)));
    }
    app.rt().shutdown();  // whatever was started has finished

    EXPECT_EQ(app.events().names(), c.events);
    if (c.completion) {
      EXPECT_EQ(app.events().named("engine-preload-complete").front().payload, *c.completion);
    }
    if (!c.events.empty() && c.events.front() == "engine-preload-started") {
      EXPECT_TRUE(app.events().named("engine-preload-started").front().payload.is_null());
    }
    EXPECT_TRUE(logs.contains(c.logged)) << c.logged;
    EXPECT_EQ(st.preload_in_flight.load(), c.in_flight) << "the flag drops whatever the outcome";
    auto slot = st.whisper_engine.get();
    if (c.cached) EXPECT_EQ(slot, cached) << "nothing loaded over a cached engine";
    else if (c.completion == json{{"success", true}}) {
      ASSERT_NE(slot, nullptr);
      EXPECT_EQ(slot->backend, "CPU");
    } else EXPECT_EQ(slot, nullptr);
    EXPECT_FALSE(logs.contains("Sentinel")) << "GPU use off: no sentinel";
  }
}

TEST(WhisperPreload, AFailedPreloadLetsTheNextOneRun) {
  TestApp app;
  auto& st = app.state();
  cpu_only(app);
  st.model_path.set(bogus_model(app));
  whisper::models::preload_engine(app.handle());
  ASSERT_TRUE(app.events().wait_for("engine-preload-complete", std::chrono::seconds(30)));
  ASSERT_EQ(st.whisper_engine.get(), nullptr);
  ASSERT_FALSE(st.preload_in_flight.load()) << "dropped before the failure is reported";
  st.model_path.set(kModel);
  whisper::models::preload_engine(app.handle());
  ASSERT_TRUE(app.events().wait_for("engine-preload-complete", std::chrono::seconds(30), 2));
  app.rt().shutdown();
  EXPECT_NE(st.whisper_engine.get(), nullptr);
  EXPECT_EQ(app.events().named("engine-preload-started").size(), 2u);
}

// The engine slot at the end of a preload: stored only into an empty slot under the generation
// noted when the preload began.
TEST(WhisperPreload, EngineSlotAndGenerationRule) {
  struct Case {
    const char* what;
    bool slot_filled_meanwhile;
    bool generation_moved;
    bool stored;
    std::string logged;
  };
  const Case cases[] = {
      {"empty slot, same generation", false, false, true, "[Preload] Engine cached successfully"},
      {"the pipeline stored its own", true, false, false,
       "[Preload] Engine already cached by pipeline, discarding preloaded engine"},
      {"a setting changed meanwhile", false, true, false,
       "[Preload] Engine settings changed during preload, discarding preloaded engine"},
      {"both", true, true, false, "discarding preloaded engine"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp app;
    LogCapture logs;
    auto& st = app.state();
    const auto noted = st.engine_generation.load();
    auto other = c.slot_filled_meanwhile ? stand_in() : nullptr;
    st.whisper_engine.set(other);
    if (c.generation_moved) st.engine_generation.fetch_add(1);
    st.preload_in_flight.store(true);
    whisper::models::preload_task(app.handle(), kModel, false, noted);
    app.rt().shutdown();
    auto slot = st.whisper_engine.get();
    if (c.stored) {
      ASSERT_NE(slot, nullptr);
      EXPECT_NE(slot->context, nullptr) << "the loaded engine, not a stand-in";
    } else {
      EXPECT_EQ(slot, other);
    }
    EXPECT_FALSE(st.preload_in_flight.load());
    EXPECT_TRUE(logs.contains(c.logged)) << c.logged;
    ASSERT_EQ(app.events().named("engine-preload-complete").size(), 1u);
    EXPECT_EQ(app.events().named("engine-preload-complete").front().payload, (json{{"success", true}}));
  }
}

// The generation is noted when the preload is asked for, not when its task gets to run: a change
// right after the command answered (the slot left empty here) still makes it drop its engine.
TEST(WhisperPreload, AChangeRightAfterTheCommandDiscardsItsEngine) {
  TestApp app;
  LogCapture logs;
  auto& st = app.state();
  cpu_only(app);
  st.model_path.set(kModel);
  whisper::models::preload_engine(app.handle());
  st.engine_generation.fetch_add(1);
  ASSERT_TRUE(app.events().wait_for("engine-preload-complete", std::chrono::seconds(30)));
  app.rt().shutdown();
  EXPECT_EQ(st.whisper_engine.get(), nullptr);
  EXPECT_TRUE(logs.contains("[Preload] Engine settings changed during preload, discarding preloaded engine"));
  EXPECT_EQ(app.events().named("engine-preload-complete").front().payload, (json{{"success", true}}));
}

// A waiting dictation gives up waiting when the flag drops; by then the engine must be in the slot,
// or it would load a second one.
TEST(WhisperPreload, TheEngineIsInTheSlotBeforeTheFlagDrops) {
  for (int round = 0; round < 5; ++round) {
    TestApp app;
    auto& st = app.state();
    cpu_only(app);
    st.model_path.set(kModel);
    std::atomic<bool> stop{false};
    std::atomic<int> flag_seen{0}, empty_after_flag{0};
    std::thread watcher([&] {
      while (!stop.load()) {
        const bool flag = st.preload_in_flight.load();
        if (flag) flag_seen = 1;
        else if (flag_seen && !st.whisper_engine.get()) ++empty_after_flag;
      }
    });
    whisper::models::preload_engine(app.handle());
    ASSERT_TRUE(app.events().wait_for("engine-preload-complete", std::chrono::seconds(30)));
    app.rt().shutdown();
    stop = true;
    watcher.join();
    EXPECT_EQ(empty_after_flag.load(), 0);
    EXPECT_NE(st.whisper_engine.get(), nullptr);
  }
}

TEST(WhisperPreload, SentinelSurroundsGpuWorkOnly) {
  struct Case {
    const char* what;
    bool gpu;
    bool good_model;
  };
  const Case cases[] = {
      {"GPU load that fails", true, false},
      {"GPU load and warm-up", true, true},
      {"CPU load", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp app;
    const std::string path = c.good_model ? kModel : bogus_model(app);
    fs::create_directories(app.data_dir());
    const fs::path sentinel = app.data_dir() / "gpu_inference_active";
    if (!c.gpu) std::ofstream(sentinel) << "1";  // left from elsewhere: CPU work neither writes nor clears it

    // The file is watched while the job runs: it must be seen during GPU work.
    std::atomic<bool> stop{false}, seen{false};
    std::thread watcher([&] {
      while (!stop.load())
        if (fs::exists(sentinel)) seen = true;
    });
    LogCapture logs;
    auto loaded = whisper::models::preload_blocking(path, c.gpu);
    stop = true;
    watcher.join();

    EXPECT_EQ(static_cast<bool>(loaded), c.good_model) << (loaded ? "" : loaded.error().display());
    if (c.gpu) {
      EXPECT_FALSE(fs::exists(sentinel)) << "cleared after the work, also after a failed load";
      const long written = line_of(logs, "[GPU Sentinel] Sentinel written: " + sentinel.string());
      const long took = line_of(logs, "[Preload] Engine load took ");
      const long cleared = line_of(logs, "[GPU Sentinel] Sentinel cleared");
      ASSERT_GE(written, 0);
      EXPECT_LT(written, took);
      EXPECT_LT(took, cleared);
      if (c.good_model) {
        EXPECT_TRUE(seen.load()) << "present while the GPU load and warm-up ran";
      }
    } else {
      EXPECT_TRUE(fs::exists(sentinel));
      EXPECT_FALSE(logs.contains("[GPU Sentinel]"));
    }
    EXPECT_TRUE(logs.contains(std::string("[Preload] Loading engine from ") + path + " (use_gpu=" +
                              (c.gpu ? "true" : "false") + ")"));
  }
}

// After repeated empty GPU results this process runs Whisper on the CPU: the preload the pages start
// once the cache was emptied, the microphone test and the GPU setting the pages read all follow it,
// while the stored choice stays on, so the next start uses the GPU again.
TEST(WhisperPreload, ASessionSwitchOffReachesEveryReaderUntilTheNextStart) {
  std::string saved;
  {
    TestApp app;
    LogCapture logs;
    auto& st = app.state();
    st.model_path.set(kModel);
    ASSERT_TRUE(st.settings_copy().use_gpu);
    st.gpu_disabled_this_session.store(true);  // what the third suspicious GPU result leaves

    EXPECT_EQ(testing_support::call_command(app, "get_use_gpu"), shell::Answer(json(false)));
    ASSERT_TRUE(testing_support::call_command(app, "trigger_engine_preload"));
    ASSERT_TRUE(app.events().wait_for("engine-preload-complete", std::chrono::seconds(30)));
    auto engine = st.whisper_engine.get();
    ASSERT_NE(engine, nullptr);
    EXPECT_FALSE(engine->use_gpu);
    EXPECT_EQ(engine->backend, "CPU");
    EXPECT_EQ(testing_support::call_command(app, "get_gpu_status"),
              shell::Answer(nlohmann::ordered_json{{"gpu_enabled", false}, {"backend", "CPU"}, {"flash_attn", false}}));
    EXPECT_TRUE(logs.contains("[Preload] Loading engine from " + kModel + " (use_gpu=false)"));

    // The microphone test loads its own engine, on the CPU as well.
    auto services = hotkeys::default_pipeline_services();
    services.stop_recording = [](const shell::AppHandle&) -> Result<std::vector<float>> {
      return std::vector<float>(16000, 0.0f);
    };
    hotkeys::set_pipeline_services(services);
    st.sample_rate.set(16000);
    auto mic = testing_support::call_command(app, "run_test_transcription", json::object(), std::chrono::seconds(60));
    hotkeys::set_pipeline_services(hotkeys::default_pipeline_services());
    ASSERT_TRUE(mic) << mic.error();
    EXPECT_TRUE(logs.contains("Loading whisper model from: " + kModel + " (use_gpu=false)"));
    EXPECT_FALSE(logs.contains("(use_gpu=true)"));
    EXPECT_FALSE(logs.contains("[GPU Sentinel]"));

    // A later save keeps the stored choice.
    ASSERT_TRUE(testing_support::call_command(app, "set_language", {{"language", "en"}}));
    app.rt().shutdown();
    std::ifstream in(app.data_dir() / "settings.json");
    saved.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_FALSE(saved.empty());
  TestApp restarted;
  LogCapture logs;
  fs::create_directories(restarted.data_dir());
  std::ofstream(restarted.data_dir() / "settings.json") << saved;
  settings::load_settings(restarted.handle());
  // A model file whisper.cpp rejects at once: the preload shows its choice without a GPU load.
  const std::string bogus = bogus_model(restarted);
  restarted.state().model_path.set(bogus);
  EXPECT_EQ(testing_support::call_command(restarted, "get_use_gpu"), shell::Answer(json(true)));
  ASSERT_TRUE(testing_support::call_command(restarted, "trigger_engine_preload"));
  ASSERT_TRUE(restarted.events().wait_for("engine-preload-complete", std::chrono::seconds(30)));
  restarted.rt().shutdown();
  EXPECT_TRUE(logs.contains("[Preload] Loading engine from " + bogus + " (use_gpu=true)"));
}

}  // namespace
