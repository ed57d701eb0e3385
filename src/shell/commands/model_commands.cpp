// Rows of the model, engine and dictation commands (the pipeline command has its own file).
#include "parakeet/models.hpp"
#include "parakeet/models_download.hpp"
#include "parakeet/models_preload.hpp"
#include "shell/commands/command_groups.hpp"
#include "whisper/gpu_sentinel.hpp"
#include "whisper/models_catalogue.hpp"
#include "whisper/models_download.hpp"
#include "whisper/models_preload.hpp"
#include "whisper/models_selection.hpp"

namespace shell::commands {

namespace {
// The engine choice travels by its name, as the settings file writes it.
std::string asr_engine_name(const AppHandle& app) { return std::string(name_of(parakeet::models::get_asr_engine(app))); }
// Passes only the shared state to the engine's GPU query, because the page command receives the
// whole app handle.
std::optional<whisper::engine::GpuStatus> gpu_status(const AppHandle& app) {
  return whisper::engine::gpu_status(app.state());
}
}  // namespace

// Whisper rows name their argument "modelType" and Parakeet rows name it "modelKind", so the page
// must use the key of the row it calls. Several command names differ from their bodies; for
// example, "download_model" runs download_model_file.
void register_model_commands(CommandTable& t) {
  t.add("get_available_models", bind_body(&whisper::models::get_available_models, {}));
  t.add("set_whisper_model", bind_body(&whisper::models::set_whisper_model, {"modelType"}));
  t.add("get_current_model", bind_body(&whisper::models::get_current_model, {}));
  t.add("delete_model", bind_body(&whisper::models::delete_model, {"modelType"}));
  t.add("download_model", bind_body(&whisper::models::download_model_file, {"modelType"}));
  t.add("trigger_engine_preload", bind_body(&whisper::models::preload_engine, {}));
  // Goes through asr_engine_name so that the page receives the engine as text rather than the
  // value get_asr_engine returns.
  t.add("get_asr_engine", bind_body(&asr_engine_name, {}));
  t.add("set_asr_engine", bind_body(&parakeet::models::set_asr_engine, {"kind"}));
  t.add("get_available_parakeet_models", bind_body(&parakeet::models::get_available_parakeet_models, {}));
  t.add("delete_parakeet_model", bind_body(&parakeet::models::delete_parakeet_model_kind, {"modelKind"}));
  t.add("download_parakeet_model", bind_body(&parakeet::models::download_model_files_kind, {"modelKind"}));
  // Each engine has its own preload command; the Whisper one is trigger_engine_preload, further
  // up.
  t.add("trigger_parakeet_preload", bind_body(&parakeet::models::preload_engine, {}));
  t.add("get_gpu_status", bind_body(&gpu_status, {}));
}

}  // namespace shell::commands
