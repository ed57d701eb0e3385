/*
 * Decides what a dictation run does once the Whisper job returns. handle_whisper_outcome sends a
 * join error straight to failure, a caught panic to after_panic, a plain engine error to a crash
 * report and failure, and a success to after_success. A GPU panic switches GPU off in the saved
 * settings and retries once on the CPU through the jobs service. Suspicious empty GPU results drop
 * the engine, and the third in a row disables GPU for the session only and retries on the CPU. An
 * engine that survives goes back into the shared slot through put_back, which drops it instead
 * when engine_generation no longer matches the context.
 */
#include "hotkeys/gpu_fallback.hpp"

#include <fmt/format.h>

#include "crash_reporter/crash_report.hpp"
#include "hotkeys/word_count.hpp"
#include "logging/logger.hpp"
#include "settings_store/settings_store.hpp"

namespace hotkeys {

namespace {
const logging::Target log{"sayloom_lib::hotkeys"};

// Puts a finished engine back into its slot, unless a setting change made it stale meanwhile.
void put_back(PipelineRun& run, const WhisperContext& ctx, WhisperEnginePtr engine, bool log_stale) {
  auto& st = run.app.state();
  // The context's generation was captured when the job started, so any other value means the
  // engine belongs to older settings; it is then not stored and is released when this function
  // returns.
  if (st.engine_generation.load() == ctx.generation) {
    st.whisper_engine.set(std::move(engine));
  } else if (log_stale) {
    log()->info("[Pipeline] Engine cache invalidated mid-transcription; dropping stale engine");
  }
}

// Packs the run's context into a crash report; model_file_size_bytes is only filled when the size
// was known.
void send_crash(PipelineRun& run, const WhisperContext& ctx, const std::string& type, const std::string& message) {
  TranscriptionCrash crash;
  crash.gpu_enabled = ctx.use_gpu;
  crash.error_type = type;
  crash.error_message = message;
  crash_reporter::CrashContext context;
  context.model_name = ctx.model_path;
  context.audio_duration_s = run.raw_duration_s;
  context.pipeline_step = "transcription";
  context.use_gpu = ctx.use_gpu;
  context.sample_count = run.audio.size();
  context.system_info = ctx.system_info;
  if (ctx.model_file_size) context.model_file_size_bytes = *ctx.model_file_size;
  context.is_network_path = ctx.network_path;
  context.engine_was_cached = ctx.cached;
  context.gpu_auto_disabled = ctx.gpu_auto_disabled;
  // The context travels as JSON text in TranscriptionCrash::context_json, not as a structure.
  crash.context_json = context.to_json_text();

  // The default service uploads on a task of its own, so the run does not wait for the upload.
  run.services.send_crash_report(run.app, std::move(crash));
}

// Blocks on the retry job's future; an error or panic outcome, or a raised exception, all give
// nullopt.
std::optional<JobSuccess<WhisperEnginePtr>> cpu_retry(PipelineRun& run, const WhisperContext& ctx) {
  try {
    // Reuses the context's model, vocabulary and language on the same resampled audio, so only the
    // backend differs from the failed attempt.
    auto outcome = run.services.jobs->cpu_fallback(ctx.model_path, run.audio, ctx.vocabulary, ctx.language).get();
    if (auto* ok = std::get_if<JobSuccess<WhisperEnginePtr>>(&outcome)) return std::move(*ok);
  } catch (...) {
    // A retry that failed outside its catch counts as a failed retry.
  }
  return std::nullopt;
}

Result<RawTranscript> after_panic(PipelineRun& run, const WhisperContext& ctx, const std::string& message) {
  auto& st = run.app.state();
  log()->error("[Pipeline] PANIC caught in transcription: {}", message);
  run.telemetry_event("whisper", "error", "PANIC: " + message);
  // The panic was caught here, so clearing the sentinel stops the next launch from counting it as
  // a GPU crash.
  run.services.clear_gpu_sentinel();
  send_crash(run, ctx, "panic", message);
  // A panic on the CPU has nowhere to fall back to: the status is reset and the run fails.
  if (!ctx.use_gpu) {
    st.set_recording_status(state::RecordingStatus::Idle);
    run.app.emit("pipeline-error", fmt::format("Transcription crashed: {}", message));
    return fail(AppError::whisper("Panic: " + message));
  }
  log()->warn("[Pipeline] GPU panic detected — retrying transcription with CPU...");
  run.telemetry_event("whisper", "cpu_fallback", "retrying after GPU panic");
  // This writes use_gpu into the settings, a lasting choice, unlike the session-only flag used for
  // suspicious results.
  st.settings.with([](settings::AppSettings& s) { s.use_gpu = false; });
  // Discards the cached engine, which was built for the GPU.
  st.whisper_engine.take();
  // A failed save is only logged; the in-memory setting still keeps GPU off for this session.
  if (auto r = settings::save_settings(run.app); !r)
    log()->error("[Pipeline] Failed to persist GPU disable: {}", r.error().display());
  auto retry = cpu_retry(run, ctx);
  if (!retry) {
    log()->error("[Pipeline] CPU fallback also failed");
    run.telemetry_event("whisper", "cpu_fallback_failed");
    st.set_recording_status(state::RecordingStatus::Idle);
    run.app.emit("pipeline-error", fmt::format("Transcription crashed (GPU and CPU): {}", message));
    return fail(AppError::whisper("Panic: " + message));
  }
  log()->info("[Pipeline] CPU fallback succeeded: \"{}\"", retry->transcript.text);
  run.telemetry_event("whisper", "cpu_fallback_ok");
  put_back(run, ctx, std::move(retry->engine), false);
  run.app.emit("gpu-fallback-cpu", "GPU transcription failed, used CPU instead");
  // The run continues with the CPU transcript as if the GPU job had succeeded.
  return std::move(retry->transcript);
}

// Checks of a GPU success; the engine goes back (or is dropped) here.
Result<RawTranscript> after_success(PipelineRun& run, const WhisperContext& ctx, JobSuccess<WhisperEnginePtr> ok) {
  auto& st = run.app.state();
  // Measured from the job's start in the context, so it covers the whole job.
  const std::uint64_t job_ms = ms_since(ctx.start);
  // Trimmed first, so a whitespace-only transcript counts as empty.
  const bool empty = trim_unicode(ok.transcript.text).empty();
  // A non-empty GPU transcript resets both failure counters; the settings file is only rewritten
  // when the crash count was non-zero.
  if (ctx.use_gpu && !empty) {
    st.suspicious_gpu_count.set(0);
    const bool had_crashes = st.settings.with([](settings::AppSettings& s) {
      const bool had = s.gpu_crash_count != 0;
      s.gpu_crash_count = 0;
      return had;
    });
    if (had_crashes)
      if (auto r = settings::save_settings(run.app); !r)
        log()->warn("[GPU Recovery] Failed to persist crash-count reset: {}", r.error().display());
  } else if (is_suspicious_gpu_result(ctx.use_gpu, run.raw_duration_s, ok.transcript.text, job_ms, run.audio_rms)) {
    // The increment happens under the value's lock and yields the new count.
    const std::uint32_t count = st.suspicious_gpu_count.with([](std::uint32_t& c) { return ++c; });
    log()->warn("[Pipeline] Suspicious GPU result #{}: empty in {}ms from {:.1f}s audio (RMS={:.4f})", count, job_ms,
                run.raw_duration_s, run.audio_rms);
    run.telemetry_event("whisper", "suspicious_gpu",
                        fmt::format("count={}, empty in {}ms from {:.1f}s audio, rms={:.4f}", count, job_ms,
                                    run.raw_duration_s, run.audio_rms));
    // The first and second suspicious results return the empty transcript unchanged and only
    // discard the engine, so the next run loads a fresh one; the third takes the session-disable
    // path below.
    if (count < 3) {
      log()->info("[Pipeline] Suspicious GPU result #{}, discarding engine (will retry with fresh engine)", count);
      st.whisper_engine.take();
      run.services.clear_gpu_sentinel();
      return std::move(ok.transcript);
    }
    log()->warn("[Pipeline] GPU disabled for session after {} consecutive suspicious results. Will retry GPU on next "
                "app launch.",
                count);
    run.telemetry_event("whisper", "gpu_disabled_session", fmt::format("after {} suspicious results", count));
    // Kept outside the settings so that no later save turns it into a permanent choice.
    st.gpu_disabled_this_session.store(true);
    st.whisper_engine.take();
    run.services.clear_gpu_sentinel();
    run.app.emit("gpu-fallback-cpu", "GPU produced empty results multiple times, switching to CPU for this session");
    // Retries the same audio right away so this run still gets a transcript.
    auto retry = cpu_retry(run, ctx);
    if (!retry) {
      log()->error("[Pipeline] CPU fallback also failed");
      run.telemetry_event("whisper", "cpu_fallback_failed", "after suspicious gpu");
      st.set_recording_status(state::RecordingStatus::Idle);
      run.app.emit("pipeline-error", "Transcription failed on both GPU and CPU");
      return fail(AppError::whisper("GPU produced empty results and CPU fallback failed"));
    }
    log()->info("[Pipeline] CPU fallback succeeded: \"{}\"", retry->transcript.text);
    run.telemetry_event("whisper", "cpu_fallback_ok", fmt::format("after {} suspicious", count));
    put_back(run, ctx, std::move(retry->engine), false);
    return std::move(retry->transcript);
  }
  // Quiet audio does not count as suspicious. Example: GPU, 2.0 s, empty text in 300 ms, RMS 0.005
  // fails the RMS test and only logs here. The suspicious counter is not reset either, because
  // only non-empty GPU text resets it.
  if (ctx.use_gpu && empty && run.audio_rms < 0.01f)
    log()->debug("[Pipeline] Empty result from silent audio (RMS={:.4f}), GPU is fine", run.audio_rms);
  // Reached for every normal success: CPU runs, non-empty GPU text, and empty results that were
  // not suspicious.
  put_back(run, ctx, std::move(ok.engine), true);
  return std::move(ok.transcript);
}
}  // namespace

bool is_suspicious_gpu_result(bool used_gpu, double raw_duration_s, const std::string& text, std::uint64_t job_ms,
                              float audio_rms) {
  // All five conditions must hold. Example: GPU, 3.2 s of audio, text "  ", 120 ms, RMS 0.05 gives
  // true; the same with 0.8 s of audio gives false, because short clips can be empty.
  return used_gpu && raw_duration_s > 1.0 && trim_unicode(text).empty() && job_ms < 500 && audio_rms >= 0.01f;
}

Result<RawTranscript> handle_whisper_outcome(PipelineRun& run, const WhisperContext& ctx, WhisperJobResult result) {
  // A join error returns without a crash report or telemetry event.
  if (result.join_error) {
    log()->error("[Pipeline] spawn_blocking join error: {}", *result.join_error);
    return fail(AppError::whisper("Task join error: " + *result.join_error));
  }
  // Without a join error the outcome is taken to be present.
  auto& outcome = *result.outcome;
  if (auto* panic = std::get_if<CaughtPanic>(&outcome)) return after_panic(run, ctx, panic->message);
  if (auto* err = std::get_if<AppError>(&outcome)) {
    log()->error("[Pipeline] Whisper error (non-panic): {}", err->display());
    run.telemetry_event("whisper", "error", "non-panic: " + err->display());
    send_crash(run, ctx, "whisper_error", err->display());
    return fail(*err);
  }
  // The only alternative left after the panic and error checks is the success.
  return after_success(run, ctx, std::move(std::get<JobSuccess<WhisperEnginePtr>>(outcome)));
}

}  // namespace hotkeys
