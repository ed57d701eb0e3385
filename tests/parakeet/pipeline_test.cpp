// The dictation run with the Parakeet engine chosen: the real transcription job on the generated
// model in the application's own model folder, telemetry to a local backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "cloud/backend_url.hpp"
#include "hotkeys/pipeline_run.hpp"
#include "parakeet/models.hpp"
#include "support/local_server.hpp"
#include "support/log_capture.hpp"
#include "support/test_app.hpp"
#include "tiny_model.hpp"

namespace {

using nlohmann::json;
using Reported = std::vector<std::pair<std::string, std::string>>;  // status, details

// Fixture for the Parakeet runs: each test gets its own local backend, test app, log capture and
// list of delivered texts, and SetUp swaps the pipeline's recording and paste services for stubs.
class ParakeetPipeline : public ::testing::Test {
protected:
  // Points the ONNX Runtime loader at the built library once for the whole suite, before any
  // engine is loaded.
  static void SetUpTestSuite() { tiny_model::use_built_runtime(); }

  void SetUp() override {
    // Every telemetry post is answered with 201 and recorded, so reported() can read the bodies
    // back later.
    backend_.server().Post("/api/telemetry", [](const httplib::Request&, httplib::Response& res) { res.status = 201; });
    backend_.start();
    ::setenv(cloud::kBackendUrlVar, backend_.base_url().c_str(), 1);
    // Choosing Parakeet sends the run down the Parakeet path, which the whisper log checks in the
    // second test depend on.
    app_.state().settings.with([](settings::AppSettings& s) { s.asr_engine = AsrEngineKind::Parakeet; });
    app_.state().sample_rate.set(16000);
    auto s = hotkeys::default_pipeline_services();
    // One second of constant 0.1 samples: 16000 samples at the 16000 Hz rate set above, which is
    // where "samples=16000" in the telemetry comes from.
    s.stop_recording = [](const shell::AppHandle&) -> Result<std::vector<float>> {
      return std::vector<float>(16000, 0.1f);
    };
    // Nothing is pasted; the text is recorded so delivered_ shows what each run produced.
    s.paste_text = [this](const shell::AppHandle&, const std::string& t) -> Result<paste::PasteReport> {
      delivered_.push_back(t);
      return paste::PasteReport{};
    };
    s.prefers_type_out = [](const shell::AppHandle&) { return false; };
    hotkeys::set_pipeline_services(std::move(s));
  }
  void TearDown() override {
    // Puts the default services back so later suites never see this fixture's stubs.
    hotkeys::set_pipeline_services(hotkeys::default_pipeline_services());
    ::unsetenv(cloud::kBackendUrlVar);
  }

  Result<void> run() { return hotkeys::dictation_pipeline(app_.handle(), "session"); }
  std::filesystem::path model_folder() {
    // model_dir can fail; the EXPECT fails the test but the empty path lets the caller carry on.
    auto dir = parakeet::models::model_dir();
    EXPECT_TRUE(dir);
    return dir ? *dir : std::filesystem::path();
  }
  // The "parakeet" telemetry of the runs so far, sorted (each event is sent on a task of its own),
  // once n of them have arrived or 10 s have passed.
  Reported reported(std::size_t n) {
    // Shutting the runtime down lets its pending telemetry tasks run out first, so this comes
    // after the runs it reports on.
    app_.rt().shutdown();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    Reported out;
    for (;;) {
      // Each pass re-reads every recorded request and rebuilds out from scratch, counting only
      // bodies whose step is "parakeet".
      const auto requests = backend_.requests();
      out.clear();
      for (const auto& r : requests) {
        const auto body = json::parse(r.body);
        if (body.at("step") == "parakeet") out.emplace_back(body.at("status"), body.at("details"));
      }
      // Requests of other steps also count toward requests.size(), so the wait below is for any
      // one further request.
      if (out.size() >= n || std::chrono::steady_clock::now() >= deadline) break;
      // Blocks up to 100 ms for at least one request beyond those already read, then loops to
      // re-read.
      backend_.wait_for_requests(requests.size() + 1, std::chrono::milliseconds(100));
    }
    // Sorting removes the dependence on which task posted first, e.g. "failed" sorts before
    // "started" and cached=false before cached=true.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::string> events() {
    std::vector<std::string> out;
    // Audio-level events are dropped so the lists compare only the pipeline's other events.
    for (const auto& n : app_.events().names())
      if (n != "audio-level") out.push_back(n);
    return out;
  }

  testing_support::LocalServer backend_;
  testing_support::TestApp app_;
  testing_support::LogCapture logs_;
  std::vector<std::string> delivered_;
};

TEST_F(ParakeetPipeline, WithoutTheModelFilesTheRunEndsAsNotLoaded) {
  auto r = run();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "Model not loaded");
  // Only "transcribing" appears: the pipeline returns the error and leaves reporting it to the
  // caller.
  EXPECT_EQ(events(), std::vector<std::string>{"transcribing"}) << "the caller reports it";
  EXPECT_EQ(reported(1), (Reported{{"model_missing", "parakeet-tdt-0.6b-v3-int8"}}));
}

TEST_F(ParakeetPipeline, TranscribesOnTheGeneratedModelAndKeepsTheEngine) {
  // Two-entry vocabulary with the blank last, two steps, and one planned run emitting token 0 with
  // duration 1, which reaches the text as "ok".
  tiny_model::write_model(model_folder(), {"\xE2\x96\x81ok", "<blk>"}, 2, {{0, 1}});
  ASSERT_TRUE(run()) << logs_.dump();
  EXPECT_EQ(delivered_, std::vector<std::string>{"ok"});
  const auto done = app_.events().named("pipeline-complete");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].payload.at("text"), "ok");
  EXPECT_EQ(done[0].payload.at("model"), "Parakeet TDT 0.6B v3");
  // After the run the engine is back in the Parakeet slot, and the Whisper slot was never filled.
  ASSERT_NE(app_.state().parakeet_engine.get(), nullptr) << "the engine went back into its slot";
  EXPECT_EQ(app_.state().whisper_engine.get(), nullptr);

  // The next run takes the cached engine.
  ASSERT_TRUE(run());
  EXPECT_EQ(delivered_.size(), 2u);
  // The first run loads the engine (cached=false), the second reuses it (cached=true).
  EXPECT_EQ(reported(2), (Reported{{"started", "model=parakeet-tdt-0.6b-v3-int8, samples=16000, cached=false"},
                                   {"started", "model=parakeet-tdt-0.6b-v3-int8, samples=16000, cached=true"}}));
  // Neither Whisper timing nor the step-4 log line appears, so the Parakeet run skipped the
  // Whisper step.
  EXPECT_FALSE(logs_.contains("[Pipeline Timing] whisper:"));
  EXPECT_FALSE(logs_.contains("Step 4 done"));
}

TEST_F(ParakeetPipeline, AFailedTranscriptionIsReportedToThePagesAndLosesTheEngine) {
  const auto dir = model_folder();
  // The three expected file names with junk content: is_downloaded reports true, yet loading them
  // fails.
  for (const char* name : {"encoder-model.int8.onnx", "decoder_joint-model.int8.onnx", "vocab.txt"})
    std::ofstream(dir / name) << "not a model";
  ASSERT_TRUE(parakeet::models::is_downloaded());
  auto r = run();
  ASSERT_FALSE(r);
  const std::string text = r.error().display();
  EXPECT_TRUE(text.starts_with("Parakeet error: ")) << text;
  EXPECT_EQ(events(), (std::vector<std::string>{"transcribing", "pipeline-error"}));
  // The pages get the error's display text prefixed with "Transcription failed: ".
  EXPECT_EQ(app_.events().named("pipeline-error").at(0).payload, "Transcription failed: " + text);
  EXPECT_EQ(app_.state().get_recording_status(), state::RecordingStatus::Idle);
  // The failed engine is not put back, so the next run loads afresh.
  EXPECT_EQ(app_.state().parakeet_engine.get(), nullptr);
  EXPECT_TRUE(logs_.has("sayloom_lib::hotkeys", spdlog::level::err, "[Pipeline] Parakeet transcription failed: " + text));
  // Sorted order puts the failure report before the start report.
  EXPECT_EQ(reported(2), (Reported{{"failed", text},
                                   {"started", "model=parakeet-tdt-0.6b-v3-int8, samples=16000, cached=false"}}));
}

}  // namespace
