#include "whisper/models_preload.hpp"

#include <chrono>
#include <exception>

#include "logging/logger.hpp"
#include "runtime/runtime.hpp"
#include "whisper/gpu_sentinel.hpp"

namespace whisper::models {

namespace {
const logging::Target log{"sayloom_lib::whisper::models"};
// Payloads built on the spot keep their keys ascending (nlohmann::json), as they always went out.
const nlohmann::json kSkipped = {{"success", true}, {"skipped", true}};
nlohmann::json failed(const std::string& text) { return {{"success", false}, {"error", text}}; }
}  // namespace

void preload_engine(const shell::AppHandle& app) {
  auto& st = app.state();
  // Noted before the path and the GPU flag are copied: a change that lands between the copies and
  // the noting would otherwise leave an engine for the old model looking current.
  const std::uint64_t generation = st.engine_generation.load();
  const std::optional<std::string> path = st.model_path.get();
  const bool use_gpu = st.whisper_gpu_now();
  if (!path) {
    log()->info("[Preload] No model loaded, skipping engine preload");
    app.emit("engine-preload-complete", kSkipped);
    return;
  }
  if (st.whisper_engine.with([](const auto& e) { return e != nullptr; })) {
    log()->info("[Preload] Engine already cached, skipping");
    app.emit("engine-preload-complete", kSkipped);
    return;
  }
  if (st.preload_in_flight.exchange(true)) {
    log()->info("[Preload] Already in progress, skipping");
    return;
  }
  app.emit("engine-preload-started", nullptr);
  app.runtime->spawn([app, p = *path, use_gpu, generation] { preload_task(app, p, use_gpu, generation); });
}

Result<std::shared_ptr<engine::WhisperEngine>> preload_blocking(const std::string& model_path, bool use_gpu) {
  log()->info("[Preload] Loading engine from {} (use_gpu={})", model_path, use_gpu);
  if (use_gpu) engine::write_gpu_sentinel();
  const auto t0 = std::chrono::steady_clock::now();
  auto loaded = engine::load(model_path, use_gpu);
  log()->info("[Preload] Engine load took {:.2f}s",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  if (loaded) engine::warmup(**loaded);
  if (use_gpu) engine::clear_gpu_sentinel();
  return loaded;
}

void preload_task(const shell::AppHandle& app, std::string model_path, bool use_gpu, std::uint64_t generation) {
  auto& st = app.state();
  Result<std::shared_ptr<engine::WhisperEngine>> result = fail(AppError::whisper("preload did not run"));
  try {
    result = app.runtime->spawn_blocking([&] { return preload_blocking(model_path, use_gpu); }).get();
  } catch (const std::exception& e) {
    st.preload_in_flight.store(false);
    log()->error("[Preload] Spawn blocking failed: {}", e.what());
    app.emit("engine-preload-complete", failed(e.what()));
    return;
  } catch (...) {
    st.preload_in_flight.store(false);
    log()->error("[Preload] Spawn blocking failed: {}", "unknown failure");
    app.emit("engine-preload-complete", failed("unknown failure"));
    return;
  }
  if (!result) {
    st.preload_in_flight.store(false);
    const std::string text = result.error().display();
    log()->error("[Preload] Engine load failed: {}", text);
    app.emit("engine-preload-complete", failed(text));
    return;
  }

  // The engine goes into the slot before the flag drops, so a waiting dictation that sees the flag
  // false also sees the engine and never loads a second one.
  std::shared_ptr<engine::WhisperEngine> discarded;
  enum class Outcome { Stored, SlotTaken, Stale } outcome;
  st.whisper_engine.with([&](std::shared_ptr<engine::WhisperEngine>& slot) {
    if (st.engine_generation.load() != generation) {
      outcome = Outcome::Stale;
      discarded = std::move(*result);
    } else if (slot) {
      outcome = Outcome::SlotTaken;
      discarded = std::move(*result);
    } else {
      outcome = Outcome::Stored;
      slot = std::move(*result);
    }
  });
  st.preload_in_flight.store(false);
  switch (outcome) {
    case Outcome::Stored: log()->info("[Preload] Engine cached successfully"); break;
    case Outcome::SlotTaken: log()->info("[Preload] Engine already cached by pipeline, discarding preloaded engine"); break;
    case Outcome::Stale:
      log()->info("[Preload] Engine settings changed during preload, discarding preloaded engine");
      break;
  }
  app.emit("engine-preload-complete", {{"success", true}});
  discarded.reset();
}

}  // namespace whisper::models
