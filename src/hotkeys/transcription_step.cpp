// Step 4: the engine from the settings, the cached engine (waiting for a running preload), the
// switch away from an English-only model, the job on the blocking pool, and the engine put back
// unless a setting change made it stale meanwhile. GPU failures are handled in gpu_fallback.cpp.
#include <fmt/format.h>

#include <filesystem>
#include <thread>

#include "hotkeys/gpu_fallback.hpp"
#include "hotkeys/pipeline_run.hpp"
#include "logging/logger.hpp"

namespace hotkeys {

namespace {
const logging::Target log{"sayloom_lib::hotkeys"};

// Used only as the model label in telemetry events; the model directory itself comes from the
// services.
constexpr const char* kParakeetModelId = "parakeet-tdt-0.6b-v3-int8";

// Turns an unset model path into a model_not_loaded failure and logs it, so the Whisper path stops
// before any engine is taken from the cache.
Result<std::string> require_model_path(const std::optional<std::string>& path) {
  if (!path) {
    log()->error("[Pipeline] No model loaded!");
    return fail(AppError::model_not_loaded());
  }
  return *path;
}

// Only the file name goes into the run details; an empty filename part, as in a path ending in a
// separator, shows as "unknown".
std::string model_file_name(const std::string& path) {
  const auto name = std::filesystem::path(path).filename().string();
  return name.empty() ? "unknown" : name;
}

// Checks the model is downloaded, then takes the cached engine out of its slot, so the slot stays
// empty while the job runs, and blocks on the job's future.
Result<void> transcribe_parakeet(PipelineRun& run) {
  auto& st = run.app.state();
  const bool use_gpu = st.settings.with([](const settings::AppSettings& s) { return s.parakeet_use_gpu; });
  const std::string language = st.settings.with([](const settings::AppSettings& s) { return s.language; });
  if (!run.services.parakeet_is_downloaded()) {
    run.telemetry_event("parakeet", "model_missing", kParakeetModelId);
    return fail(AppError::model_not_loaded());
  }
  auto dir = run.services.parakeet_model_dir();
  if (!dir) return fail(dir.error());

  // The generation is read before the engine is taken: if a settings change bumps it while the job
  // runs, the engine handed back is dropped instead of cached.
  const auto generation = st.engine_generation.load();
  ParakeetEnginePtr engine = st.parakeet_engine.take();
  const bool cached = engine != nullptr;
  run.telemetry_event("parakeet", "started",
                      fmt::format("model={}, samples={}, cached={}", kParakeetModelId, run.audio.size(), cached));
  const auto start = Clock::now();
  ParakeetOutcome outcome;
  try {
    // The audio is copied into the job while the engine is moved. A future that throws becomes a
    // spawn failure that is only returned. A job error below also resets the status to Idle and
    // emits pipeline-error.
    outcome = run.services.jobs->parakeet(ParakeetJob{*dir, use_gpu, run.audio, language, std::move(engine)}).get();
  } catch (const std::exception& e) {
    return fail(AppError::parakeet(fmt::format("Spawn blocking failed: {}", e.what())));
  } catch (...) {
    return fail(AppError::parakeet("Spawn blocking failed: unknown failure"));
  }
  if (auto* err = std::get_if<AppError>(&outcome)) {
    const std::string text = err->display();
    log()->error("[Pipeline] Parakeet transcription failed: {}", text);
    run.telemetry_event("parakeet", "failed", text);
    st.set_recording_status(state::RecordingStatus::Idle);
    run.app.emit("pipeline-error", fmt::format("Transcription failed: {}", text));
    return fail(*err);
  }
  auto& ok = std::get<JobSuccess<ParakeetEnginePtr>>(outcome);
  if (st.engine_generation.load() == generation) {
    st.parakeet_engine.set(std::move(ok.engine));
  } else {
    log()->info("[Pipeline] Parakeet engine cache invalidated mid-transcription; dropping stale engine");
  }
  // The time goes into whisper_ms whichever engine ran, and it covers the whole job, including any
  // engine load when none was cached.
  run.whisper_ms = ms_since(start);
  run.raw_text = std::move(ok.transcript.text);
  run.voiced_seconds = ok.transcript.voiced_seconds;
  // The transcript's detected language is not taken over; any value left in the run is cleared.
  run.detected_language.reset();
  return {};
}

// The settings a Whisper run needs, read in one settings.with call together with the GPU decision
// for those settings.
struct WhisperSettings {
  bool use_gpu;
  std::vector<std::string> vocabulary;
  std::string language;
  WhisperModelType selected;
};

// An English-only model meeting another language switches to a downloaded multilingual model,
// or refuses rather than write English for non-English speech.
Result<std::string> check_model_language(PipelineRun& run, const WhisperSettings& ws, std::string model_path) {
  // Only an English-only model with a language other than exactly "en" goes on. For example,
  // language "de" looks for a downloaded multilingual replacement, while "en" keeps the path.
  if (!is_english_only(ws.selected) || ws.language == "en") return model_path;
  auto& st = run.app.state();
  const auto from = display_name(ws.selected);
  if (auto replacement = run.services.find_multilingual_fallback(ws.selected)) {
    const auto to = display_name(*replacement);
    log()->warn("[Pipeline] Active model {} is English-only but speech language is '{}'; auto-switching to downloaded "
                "multilingual model {}",
                from, ws.language, to);
    run.telemetry_event("whisper", "model_lang_mismatch_recovered",
                        fmt::format("from={}, to={}, lang={}", from, to, ws.language));
    // After the switch, the path is read back from st.model_path rather than derived here; if it
    // is still unset, the run fails as model not loaded.
    if (auto r = run.services.set_whisper_model(run.app, *replacement); !r) return fail(r.error());
    auto path = st.model_path.get();
    if (!path) return fail(AppError::model_not_loaded());
    return *path;
  }
  log()->error("[Pipeline] Active model {} is English-only but speech language is '{}' and no multilingual model is "
               "downloaded — refusing to emit English for non-English audio",
               from, ws.language);
  run.telemetry_event("whisper", "model_lang_mismatch_blocked", fmt::format("model={}, lang={}", from, ws.language));
  // With no replacement the run is refused: the status returns to Idle and the UI gets a message
  // naming the language and model before the error returns.
  st.set_recording_status(state::RecordingStatus::Idle);
  run.app.emit("pipeline-error",
               fmt::format("Speech language is set to '{}', but the active model ({}) only supports English. Download "
                           "a multilingual model in Settings → Models to dictate in {}.",
                           ws.language, from, ws.language));
  return fail(AppError::whisper(fmt::format("English-only model {} cannot transcribe language '{}'", from, ws.language)));
}

// Takes the cached engine, waiting for a running preload instead of loading a second copy.
WhisperEnginePtr take_whisper_engine(PipelineRun& run, std::uint64_t& generation) {
  auto& st = run.app.state();
  // The generation is re-read each time the slot is taken, so it belongs to the engine actually
  // adopted, including one a preload stored during the wait.
  generation = st.engine_generation.load();
  WhisperEnginePtr engine = st.whisper_engine.take();
  if (engine || !st.preload_in_flight.load()) return engine;
  log()->info("[Pipeline] Engine preload in flight — waiting for it instead of cold-loading");
  const auto wait_start = Clock::now();
  // Polls every 250 ms for at most 30 seconds, and stops as soon as an engine appears or the
  // preload flag clears.
  while (!engine && st.preload_in_flight.load() && Clock::now() - wait_start < std::chrono::seconds(30)) {
    run.services.sleep(std::chrono::milliseconds(250));
    generation = st.engine_generation.load();
    engine = st.whisper_engine.take();
  }
  // One last take catches an engine stored between the final poll and the flag clearing; if the
  // slot is still empty, the job loads its own engine.
  if (!engine) {
    generation = st.engine_generation.load();
    engine = st.whisper_engine.take();
  }
  log()->info("[Pipeline] Preload wait finished after {:.1f}s (engine {})",
              std::chrono::duration<double>(Clock::now() - wait_start).count(),
              engine ? "adopted" : "still absent; cold-loading");
  return engine;
}

// Gathers the run's facts into a WhisperContext and logs them as a detail line. It then runs the
// job and passes its outcome, or the text of a thrown future, to handle_whisper_outcome for the
// transcript or error.
Result<void> transcribe_whisper(PipelineRun& run) {
  auto& st = run.app.state();
  const auto model_path_setting = st.model_path.get();
  WhisperSettings ws = st.settings.with([&st](const settings::AppSettings& s) {
    return WhisperSettings{st.whisper_gpu_now(s), s.vocabulary, s.language, s.selected_model};
  });

  auto model_path = require_model_path(model_path_setting);
  if (!model_path) return fail(model_path.error());
  log()->info("[Pipeline] Model path: {}, use_gpu: {}", *model_path, ws.use_gpu);
  auto checked = check_model_language(run, ws, *model_path);
  if (!checked) return fail(checked.error());

  WhisperContext ctx;
  ctx.model_path = *checked;
  ctx.use_gpu = ws.use_gpu;
  ctx.vocabulary = ws.vocabulary;
  ctx.language = ws.language;
  std::error_code ec;
  // The error_code overload keeps a missing or unreadable file from throwing; the size then stays
  // unset and shows as "unknown".
  const auto size = std::filesystem::file_size(ctx.model_path, ec);
  if (!ec) ctx.model_file_size = size;
  ctx.network_path = run.services.is_network_path(ctx.model_path);
  ctx.gpu_auto_disabled = st.gpu_auto_disabled.load();

  WhisperEnginePtr engine = take_whisper_engine(run, ctx.generation);
  ctx.cached = engine != nullptr;
  ctx.system_info = run.services.system_info();
  run.run_details.push_back(fmt::format(
      "engine=whisper, gpu={}, model={}, samples={}, model_bytes={}, network_path={}, cached={}, gpu_auto_disabled={}",
      ctx.use_gpu, model_file_name(ctx.model_path), run.audio.size(),
      ctx.model_file_size ? std::to_string(*ctx.model_file_size) : "unknown", ctx.network_path, ctx.cached,
      ctx.gpu_auto_disabled));

  ctx.start = Clock::now();
  WhisperJob job{ctx.model_path, ctx.use_gpu, run.audio, ctx.vocabulary, ctx.language, std::move(engine),
                 run.telemetry, run.app.runtime};
  WhisperJobResult result;
  try {
    // Exceptions from the future are kept as join_error text rather than returned, so one handler
    // sees both the job's outcomes and failures of the future.
    result.outcome = run.services.jobs->whisper(std::move(job)).get();
  } catch (const std::exception& e) {
    result.join_error = e.what();
  } catch (...) {
    result.join_error = "unknown failure";
  }
  auto transcript = handle_whisper_outcome(run, ctx, std::move(result));
  if (!transcript) return fail(transcript.error());

  run.raw_text = std::move(transcript->text);
  run.voiced_seconds = transcript->voiced_seconds;
  run.detected_language = std::move(transcript->detected_language);
  run.whisper_ms = ms_since(ctx.start);
  log()->info("[Pipeline Timing] whisper: {}ms", run.whisper_ms);
  log()->info("[Pipeline] Step 4 done: whisper total {}ms, result: \"{}\"", ms_since(ctx.start), run.raw_text);
  return {};
}
}  // namespace

Result<void> transcribe_step(PipelineRun& run) {
  // Any asr_engine value other than Parakeet runs Whisper.
  const auto engine = run.app.state().settings.with([](const settings::AppSettings& s) { return s.asr_engine; });
  return engine == AsrEngineKind::Parakeet ? transcribe_parakeet(run) : transcribe_whisper(run);
}

}  // namespace hotkeys
