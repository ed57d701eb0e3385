#include "parakeet/preload.hpp"

#include "logging/logger.hpp"
#include "parakeet/engine.hpp"
#include "parakeet/models.hpp"
#include "parakeet/models_preload.hpp"
#include "runtime/runtime.hpp"

namespace parakeet::models {
namespace {

const logging::Target log{"sayloom_lib::parakeet::models"};

}  // namespace

void preload_engine(const shell::AppHandle& app) {
  auto& st = app.state();
  // Noted before the setting is copied: a setter that runs after this point advances it, and the
  // engine built from the copied value is then dropped instead of cached.
  const std::uint64_t generation = st.engine_generation.load();
  const bool use_gpu = st.settings.with([](const settings::AppSettings& s) { return s.parakeet_use_gpu; });
  if (!is_downloaded()) {
    log()->info("[Parakeet][Preload] {} not downloaded, skipping", kDisplayName);
    return;
  }
  if (st.parakeet_engine.with([](const auto& e) { return e != nullptr; })) {
    log()->info("[Parakeet][Preload] Engine already cached, skipping");
    return;
  }
  auto dir = model_dir();
  if (!dir) {
    log()->error("[Parakeet][Preload] No model dir: {}", dir.error().display());
    return;
  }
  preload_task(app, std::move(*dir), use_gpu, generation);
}

Result<std::shared_ptr<parakeet::engine::ParakeetEngine>> preload_blocking(const std::filesystem::path& model_dir,
                                                                          bool use_gpu) {
  auto engine = parakeet::engine::load(model_dir.string(), use_gpu);
  if (!engine) return engine;
  parakeet::engine::warmup(**engine);
  return engine;
}

bool store_preloaded_engine(state::AppState& state, std::shared_ptr<parakeet::engine::ParakeetEngine> engine,
                            std::uint64_t started_generation) {
  bool stored = false;
  state.parakeet_engine.with([&](std::shared_ptr<parakeet::engine::ParakeetEngine>& slot) {
    // The generation is read under the slot's lock: a setter advances it before it empties the slot,
    // so an engine loaded under the old setting can never land in the emptied slot.
    if (state.engine_generation.load() != started_generation) {
      log()->info("[Parakeet][Preload] Settings changed while loading; dropping stale engine");
      return;
    }
    if (slot) return;  // an engine is already cached: the new one is released
    slot = std::move(engine);
    stored = true;
  });
  if (stored) log()->info("[Parakeet][Preload] Engine cached");
  return stored;
}

void preload_task(const shell::AppHandle& app, std::filesystem::path model_dir, bool use_gpu,
                  std::uint64_t started_generation) {
  app.runtime->spawn([app, model_dir = std::move(model_dir), use_gpu, started_generation] {
    auto job = app.runtime->spawn_blocking([model_dir, use_gpu] { return preload_blocking(model_dir, use_gpu); });
    Result<std::shared_ptr<parakeet::engine::ParakeetEngine>> result = fail(AppError::parakeet(""));
    try {
      result = job.get();
    } catch (const std::exception& e) {
      log()->error("[Parakeet][Preload] Join failed: {}", e.what());
      return;
    }
    if (!result) {
      log()->error("[Parakeet][Preload] Failed: {}", result.error().display());
      return;
    }
    store_preloaded_engine(app.state(), std::move(*result), started_generation);
  });
}

}  // namespace parakeet::models
