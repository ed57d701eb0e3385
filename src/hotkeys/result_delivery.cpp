// Steps 4b to 7 and the completion: replacements, the result, post-processing, delivery into the
// target window, and the closing events and telemetry. Nothing here fails the run.
#include <fmt/format.h>

#include <cmath>

#include "core/utf8.hpp"
#include "hotkeys/pipeline_run.hpp"
#include "hotkeys/replacements.hpp"
#include "hotkeys/word_count.hpp"
#include "json/written_form.hpp"
#include "logging/logger.hpp"
#include "paste/paste.hpp"

namespace hotkeys {

namespace {
const logging::Target log{"sayloom_lib::hotkeys"};

using json_write::finite_or_null;
using json_write::or_null;

// Payload of both the "transcription-complete" and "pipeline-complete" events. Optional fields go
// out as null, except voiced_duration_s and post_processing_ms, which are left out of the JSON
// entirely when unset.
struct TranscriptionResult {
  std::string text;
  std::uint64_t duration_ms = 0;
  double audio_duration_s = 0;
  std::optional<double> voiced_duration_s;
  std::size_t word_count = 0;
  std::optional<std::string> processed_text, mode, provider, model, llm_model;
  std::optional<std::uint32_t> input_tokens, output_tokens, total_tokens;
  std::optional<std::uint64_t> post_processing_ms;

  // ordered_json keeps keys in insertion order, so listeners see "text" first and the token counts
  // last.
  nlohmann::ordered_json to_json() const {
    nlohmann::ordered_json j;
    j["text"] = text;
    j["duration_ms"] = duration_ms;
    j["audio_duration_s"] = finite_or_null(audio_duration_s);
    if (voiced_duration_s) j["voiced_duration_s"] = finite_or_null(*voiced_duration_s);
    j["word_count"] = word_count;
    j["processed_text"] = or_null(processed_text);
    j["mode"] = or_null(mode);
    j["provider"] = or_null(provider);
    j["model"] = or_null(model);
    j["llm_model"] = or_null(llm_model);
    j["input_tokens"] = or_null(input_tokens);
    j["output_tokens"] = or_null(output_tokens);
    j["total_tokens"] = or_null(total_tokens);
    if (post_processing_ms) j["post_processing_ms"] = *post_processing_ms;
    return j;
  }
};

// Post-processing runs only when all three hold: the text is non-empty, the mode is not "none",
// and the provider is one of the three names listed. For example, provider "openai" with mode
// "none" gives false, and so does any other provider string with any mode.
bool post_processing_applies(const std::string& text, const std::string& mode, const std::string& provider) {
  return !text.empty() && mode != "none" && (provider == "openai" || provider == "anthropic" || provider == "sayloom");
}

// An empty text changes neither the clipboard nor the status and only records the timing. With
// auto-paste off, the text goes to the clipboard and the status stays as it was. Otherwise the
// status becomes Pasting and the text is either reconciled with what live typing already injected,
// or typed out or pasted fresh.
void deliver(PipelineRun& run, const std::string& text, bool live_injected) {
  auto& st = run.app.state();
  const auto start = Clock::now();
  if (!text.empty()) {
    const bool auto_paste = st.settings.with([](const settings::AppSettings& s) { return s.auto_paste; });
    if (!auto_paste) {
      (void)run.services.set_clipboard_text(run.app, text);
      log()->info("[Pipeline] Auto-paste off, text copied to clipboard");
    } else {
      st.set_recording_status(state::RecordingStatus::Pasting);
      if (live_injected) {
        // finish_run passes live_injected as true only when live_outcome is set, so from there the
        // empty fallback is not reached.
        const std::string typed = run.live_outcome ? run.live_outcome->typed_text : std::string();
        auto r = run.services.reconcile_live_text(run.app, typed, text);
        // Only a completed reconcile is recorded in run_details; complete() later appends these
        // entries to the "pipeline" telemetry details.
        if (r && *r == paste::inject::ReconcileOutcome::Completed) {
          run.run_details.push_back("paste=completed, paste_mode=live_reconcile");
        } else if (r) {
          // The focus moved away: typing now would land elsewhere, so the final text (and any
          // rewrite of it) waits on the clipboard.
          (void)run.services.set_clipboard_text(run.app, text);
          // The target window's app and class go into the telemetry details, as null when unknown.
          const auto [app_name, window_class] = paste::target_window_info(run.app);
          nlohmann::ordered_json details{
              {"app", or_null(app_name)}, {"class", or_null(window_class)}, {"method", "live_reconcile"}};
          run.telemetry_event("paste", "not_focused", details.dump());
        } else {
          // A failed reconcile is both logged and sent as a "paste" "failed" telemetry event, then
          // the text is copied to the clipboard.
          log()->error("[Pipeline] Live reconcile failed: {}", r.error().display());
          run.telemetry_event("paste", "failed", r.error().display());
          (void)run.services.set_clipboard_text(run.app, text);  // the text is never lost
        }
      } else {
        // The services decide between typing the text out and pasting it; method carries that
        // choice into the run details or telemetry.
        const bool type_out = run.services.prefers_type_out(run.app);
        const std::string method = type_out ? "type" : "paste";
        auto report = type_out ? run.services.type_out_text(run.app, text) : run.services.paste_text(run.app, text);
        if (!report) {
          log()->error("[Pipeline] Paste failed: {}, text still on clipboard", report.error().display());
          run.telemetry_event("paste", "failed", report.error().display());
        } else {
          // Only the outcome "completed" becomes a run_details entry; any other outcome string is
          // sent as the status of its own "paste" telemetry event.
          const std::string outcome = paste::outcome_of(*report);
          if (outcome == "completed") {
            run.run_details.push_back(fmt::format("paste=completed, paste_app={}, paste_class={}, paste_method={}",
                                                  report->app.value_or("unknown"), report->class_.value_or("unknown"),
                                                  method));
          } else {
            nlohmann::ordered_json details{{"app", or_null(report->app)}, {"class", or_null(report->class_)}, {"method", method}};
            run.telemetry_event("paste", outcome, details.dump());
          }
        }
      }
    }
  }
  // Measured on every path, including empty text and auto-paste off, so the timing summary always
  // has a value.
  run.auto_paste_ms = ms_since(start);
  log()->info("[Pipeline Timing] auto_paste: {}ms", run.auto_paste_ms);
}

// Sets the status to Idle before emitting "pipeline-complete", then guards the pill window. It
// then logs the timing summary, emits "pipeline-timing", and sends the "pipeline" "completed"
// telemetry.
void complete(PipelineRun& run, const TranscriptionResult& result) {
  auto& st = run.app.state();
  st.set_recording_status(state::RecordingStatus::Idle);
  run.app.emit("pipeline-complete", result.to_json());
  run.services.guard_pill_window(run.app);
  // Taken after delivery, so it exceeds result.duration_ms, which finish_run measured before
  // post-processing and delivery.
  const std::uint64_t total_ms = ms_since(run.pipeline_start);
  log()->info("[Pipeline Timing] Summary: stop_recording={}ms, buffer_clone={}ms, resample={}ms, whisper={}ms, "
              "post_processing={}ms, auto_paste={}ms, total={}ms",
              run.stop_recording_ms, run.buffer_clone_ms, run.resample_ms, run.whisper_ms, run.post_processing_ms,
              run.auto_paste_ms, total_ms);
  nlohmann::ordered_json timings{{"stop_recording_ms", run.stop_recording_ms}, {"buffer_clone_ms", run.buffer_clone_ms},
                                 {"resample_ms", run.resample_ms},             {"whisper_ms", run.whisper_ms},
                                 {"post_processing_ms", run.post_processing_ms}, {"auto_paste_ms", run.auto_paste_ms},
                                 {"total_ms", total_ms}};
  run.app.emit("pipeline-timing", timings);
  // For example, 1840 ms with 3.24 s of audio and two entries gives "1840ms, 3.2s audio,
  // post_ms=900, paste=completed, ...".
  std::string details = fmt::format("{}ms, {:.1f}s audio", total_ms, run.raw_duration_s);
  for (const auto& d : run.run_details) details += ", " + d;
  run.telemetry_event("pipeline", "completed", details);
  log()->info("=== PIPELINE COMPLETE: {} words in {}ms (audio: {:.1f}s) ===", result.word_count, result.duration_ms,
              run.raw_duration_s);
}
}  // namespace

// Runs the steps strictly in order: replacements, the live-text fallback, emitting the raw result,
// optional post-processing, delivery, then completion. None of these steps stops the run early.
void finish_run(PipelineRun& run) {
  auto& st = run.app.state();

  // Step 4b: dictionary replacements.
  std::string transcript = run.raw_text;
  // The rules are copied out of the settings lock, so apply_replacements runs without holding it.
  const auto rules = st.settings.with([](const settings::AppSettings& s) { return s.replacements; });
  if (!rules.empty()) {
    const auto t = Clock::now();
    transcript = apply_replacements(run.raw_text, rules);
    // This counts all rules or none; it does not count the rules that actually matched. With 5
    // rules where one changes the text, the log says 5.
    const std::size_t applied = transcript != run.raw_text ? rules.size() : 0;
    log()->info("[Pipeline] Step 4b: Applied {} replacement rules in {}ms: \"{}\" → \"{}\"", applied, ms_since(t),
                run.raw_text, transcript);
  }
  const bool live_injected = run.live_outcome && run.live_outcome->injected;
  // A final transcript that is empty or only whitespace is replaced by the live hypothesis when
  // live typing already put text on screen. The adopted text is used as typed, without the
  // replacements.
  if (trim_unicode(transcript).empty() && live_injected && !run.live_outcome->typed_text.empty()) {
    log()->warn("[Pipeline] Final transcript empty but live typing already injected text; adopting the live "
                "hypothesis as final");
    run.telemetry_event("whisper", "live_fallback", "final empty, kept live hypothesis");
    transcript = run.live_outcome->typed_text;
  }

  // Step 5: the result.
  TranscriptionResult result;
  result.duration_ms = ms_since(run.pipeline_start);
  result.text = transcript;
  result.audio_duration_s = run.raw_duration_s;
  result.voiced_duration_s = run.voiced_seconds;
  result.word_count = count_words(transcript);
  // The empty-result event is skipped when capture stalled. An RMS below 0.005 counts as
  // "silence": 0.003 gives "silence" and 0.02 gives "no_words".
  if (result.word_count == 0 && !run.capture_stalled) {
    const std::string kind = run.audio_rms < 0.005f ? "silence" : "no_words";
    run.app.emit("dictation-empty-result",
                 {{"audio_seconds", run.audio_duration_s}, {"kind", kind}, {"rms", run.audio_rms}});
    log()->info("[Pipeline] Empty result emitted: kind={}, audio_seconds={:.2f}, rms={:.4f}", kind,
                run.audio_duration_s, run.audio_rms);
  }
  log()->info("[Pipeline] Step 5: Emitting transcription result...");
  const auto [engine, selected] = st.settings.with(
      [](const settings::AppSettings& s) { return std::make_pair(s.asr_engine, s.selected_model); });
  // The Parakeet engine always reports its fixed display name; any other engine reports the
  // selected model's display name.
  result.model = std::string(engine == AsrEngineKind::Parakeet ? kParakeetDisplayName : display_name(selected));
  // Emitted before post-processing, so processed_text, mode and the token fields are still null
  // here; "pipeline-complete" later carries them.
  run.app.emit("transcription-complete", result.to_json());

  const auto override_mode = st.mode_override.take();
  const auto [provider, setting_mode] = st.settings.with(
      [](const settings::AppSettings& s) { return std::make_pair(s.active_provider, s.active_processing_mode); });
  // A mode override, when present, wins over the active_processing_mode setting for this run.
  const std::string mode = override_mode.value_or(setting_mode);

  // Step 6: post-processing.
  std::string to_deliver = transcript;
  const bool processes = post_processing_applies(transcript, mode, provider);
  const auto post_start = Clock::now();
  // Built every time, but pushed into run_details only when processing runs; it is also reused in
  // the failure telemetry.
  const std::string fragment = fmt::format("provider={}, mode={}, audio_s={:.2f}", provider, mode, run.raw_duration_s);
  bool processed_ok = false;
  if (processes) {
    log()->info("[Pipeline] Step 6: Processing with provider={}, mode={}...", provider, mode);
    run.run_details.push_back(fragment);
    st.set_recording_status(state::RecordingStatus::Processing);
    run.app.emit("processing-started", nullptr);
    run.services.guard_pill_window(run.app);
    // On failure to_deliver keeps the transcript and the processed fields of result stay null, so
    // the raw text is still delivered.
    auto processed = run.services.process_text(run.app, provider, mode, transcript, run.detected_language);
    if (processed) {
      log()->info("[Pipeline] Step 6 done: processed {} chars → {} chars", utf8::char_count(transcript),
                  utf8::char_count(processed->processed_text));
      run.app.emit("processing-complete", processed->event_payload);
      result.processed_text = processed->processed_text;
      result.mode = processed->mode;
      result.provider = processed->provider;
      result.llm_model = processed->model;
      result.input_tokens = processed->input_tokens;
      result.output_tokens = processed->output_tokens;
      result.total_tokens = processed->total_tokens;
      to_deliver = processed->processed_text;
      processed_ok = true;
    } else {
      const std::string text = processed.error().display();
      log()->error("[Pipeline] Processing failed: {}, using raw text", text);
      run.app.emit("processing-error", text);
      run.telemetry_event("post_processing", "failed", fmt::format("{}, error={}", fragment, text));
    }
  } else {
    // Without post-processing the provider is still reported, but mode stays null.
    result.provider = provider;
  }
  // Measured even when processing was skipped, in which case it is close to zero.
  run.post_processing_ms = ms_since(post_start);
  log()->info("[Pipeline Timing] post_processing: {}ms", run.post_processing_ms);
  // result.post_processing_ms is set whenever processing was attempted, even a failed one; the
  // "post_ms" detail is added only on success.
  if (processes) {
    result.post_processing_ms = run.post_processing_ms;
    if (processed_ok) run.run_details.push_back(fmt::format("post_ms={}", run.post_processing_ms));
  }

  // Step 7: delivery, then the completion.
  deliver(run, to_deliver, live_injected);
  // Completion comes after delivery, so the status stays Pasting until the delivery attempt ends.
  complete(run, result);
}

}  // namespace hotkeys
