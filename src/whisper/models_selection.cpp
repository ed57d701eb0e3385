/*
 * Chooses and records the active Whisper model, and picks a downloaded multilingual model to stand
 * in for an English-only one. set_whisper_model runs under one process-wide mutex. It updates the
 * setting and AppState.model_path together, advances the engine generation and drops the cached
 * engine before saving. choose_multilingual_fallback ranks candidates by size_class distance, and
 * find_multilingual_fallback passes it a model_path lookup as the downloaded test.
 */
#include "whisper/models_selection.hpp"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "logging/logger.hpp"
#include "parakeet/models.hpp"
#include "settings_store/settings_store.hpp"
#include "whisper/models_catalogue.hpp"

namespace whisper::models {

namespace {
const logging::Target log{"sayloom_lib::whisper::models"};
// Selections from the pages and from the pipeline run one at a time, so the setting and
// AppState.model_path always name the same model afterwards.
std::mutex& selection_mutex() {
  static std::mutex m;
  return m;
}
}  // namespace

int size_class(WhisperModelType m) {
  switch (m) {
    case WhisperModelType::Tiny:
    case WhisperModelType::TinyEn: return 0;
    case WhisperModelType::Base:
    case WhisperModelType::BaseEn: return 1;
    case WhisperModelType::Small:
    case WhisperModelType::SmallEn: return 2;
    case WhisperModelType::Medium:
    case WhisperModelType::MediumEn:
    // LargeV3Turbo shares class 3 with the Medium pair, not class 4 with the other large models.
    case WhisperModelType::LargeV3Turbo: return 3;
    case WhisperModelType::LargeV2:
    case WhisperModelType::LargeV3: return 4;
  }
  return 0;
}

std::optional<WhisperModelType> multilingual_twin(WhisperModelType m) {
  switch (m) {
    case WhisperModelType::TinyEn: return WhisperModelType::Tiny;
    case WhisperModelType::BaseEn: return WhisperModelType::Base;
    case WhisperModelType::SmallEn: return WhisperModelType::Small;
    case WhisperModelType::MediumEn: return WhisperModelType::Medium;
    // Multilingual and large models have no twin.
    default: return std::nullopt;
  }
}

// Example for MediumEn with Medium absent but Small and LargeV2 downloaded: Small scores |2-3|=1
// and LargeV2 scores |4-3|=1. The stable sort keeps listing order between equal scores, so
// whichever comes first in kWhisperListingOrder wins.
std::optional<WhisperModelType> choose_multilingual_fallback(WhisperModelType m,
                                                             const std::function<bool(WhisperModelType)>& downloaded) {
  // The twin wins whenever it is downloaded, before any distance is computed.
  if (auto twin = multilingual_twin(m); twin && downloaded(*twin)) return twin;
  std::vector<std::pair<WhisperModelType, int>> candidates;
  for (WhisperModelType c : kWhisperListingOrder) {
    if (is_english_only(c) || !downloaded(c)) continue;
    candidates.emplace_back(c, std::abs(size_class(c) - size_class(m)));
  }
  if (candidates.empty()) return std::nullopt;
  std::stable_sort(candidates.begin(), candidates.end(), [](auto& a, auto& b) { return a.second < b.second; });
  return candidates.front().first;
}

std::optional<WhisperModelType> find_multilingual_fallback(WhisperModelType m) {
  return choose_multilingual_fallback(m, [](WhisperModelType c) {
    // A lookup error counts as not downloaded.
    auto p = model_path(c);
    return p && p->has_value();
  });
}

Result<void> set_whisper_model(const shell::AppHandle& app, WhisperModelType m) {
  std::lock_guard serial(selection_mutex());
  auto found = model_path(m);
  if (!found) return fail(found.error());
  // A model in neither folder changes nothing and gives model_not_loaded.
  if (!*found) return fail(AppError::model_not_loaded());
  auto& st = app.state();
  st.settings.with([&](settings::AppSettings& s) { s.selected_model = m; });
  st.model_path.set(path_text(**found));
  // The generation advances before the engine is taken. A preload that finishes in between sees
  // the new generation and discards its engine, and one that stored its engine earlier has that
  // engine taken here.
  st.engine_generation.fetch_add(1);
  auto released = st.whisper_engine.take();
  // Drops this reference before settings are saved.
  released.reset();
  settings::save_after_model_change(app);
  log()->info("Whisper model set to: {} (engine cache cleared)", display_name(m));
  return {};
}

std::optional<std::string> get_current_model(const shell::AppHandle& app) {
  auto [engine, selected] = app.state().settings.with(
      [](const settings::AppSettings& s) { return std::pair{s.asr_engine, s.selected_model}; });
  // Under Parakeet the answer depends only on the Parakeet download, not on model_path or the
  // Whisper selection.
  if (engine == AsrEngineKind::Parakeet) {
    if (parakeet::models::is_downloaded()) return std::string(parakeet::models::kDisplayName);
    return std::nullopt;
  }
  if (!app.state().model_path.with([](const std::optional<std::string>& p) { return p.has_value(); }))
    return std::nullopt;
  return std::string(display_name(selected));
}

}  // namespace whisper::models
