/*
 * Loads a whisper.cpp model into a WhisperEngine and turns 16 kHz float samples into text. Each
 * public transcription call hands its work to run_on_decode_thread through on_decode_thread. There
 * a fresh whisper_state is created on the shared context and whisper_full runs with base_params.
 * The joined segment texts then pass through trim_whitespace, strip_leading_punctuation and
 * is_hallucination. The pure rules (thread count, silence threshold, prompt building, status text)
 * feed those runs, and load installs route_native_logs before creating a context.
 */
#include "whisper/engine.hpp"

#include <pthread.h>
#include <sched.h>

#include <whisper.h>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <chrono>
#include <cmath>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "core/utf8.hpp"
#include "logging/logger.hpp"
#include "whisper/cleanup.hpp"

namespace whisper::engine {

namespace {

const logging::Target log{"sayloom_lib::whisper::engine"};

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

constexpr const char* kContextFailure = "Failed to create a new whisper context.";

// whisper.cpp and ggml write their own diagnostics; they go to our log at debug level.
void route_native_logs() {
  // call_once keeps whisper_log_set from being registered again when several models are loaded.
  static std::once_flag once;
  std::call_once(once, [] {
    auto cb = [](enum ggml_log_level level, const char* text, void*) {
      static auto l = logging::get("sayloom_lib::whisper::cpp");
      // Native messages arrive with trailing line breaks; trimming them and dropping empty lines
      // keeps one log line per message.
      std::string_view t(text ? text : "");
      while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.remove_suffix(1);
      if (t.empty()) return;
      if (level == GGML_LOG_LEVEL_ERROR) l->warn("{}", t);
      else l->debug("{}", t);
    };
    whisper_log_set(cb, nullptr);
  });
}

struct StateDeleter {
  void operator()(whisper_state* s) const { whisper_free_state(s); }
};
using StatePtr = std::unique_ptr<whisper_state, StateDeleter>;

// fn's result, computed on the engine's decode thread.
template <typename F>
auto on_decode_thread(const WhisperEngine& engine, F&& fn) -> decltype(fn()) {
  // The result passes through an optional because fn's type may lack a default constructor; if
  // run_on_decode_thread returns normally the lambda has run and out is set, and an exception from
  // fn propagates before the dereference.
  std::optional<decltype(fn())> out;
  engine.run_on_decode_thread([&] { out.emplace(fn()); });
  return std::move(*out);
}

// Greedy defaults plus the fields every transcription sets. The strings must outlive the run.
whisper_full_params base_params(const std::string& language, const std::optional<std::string>& prompt,
                                int n_threads) {
  // p.language and p.initial_prompt point into the caller's strings, so language and prompt must
  // stay alive until whisper_full_with_state returns.
  whisper_full_params p = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
  p.greedy.best_of = 1;
  p.language = language.c_str();
  p.n_threads = n_threads;
  p.print_special = false;
  p.print_progress = false;
  p.print_realtime = false;
  p.print_timestamps = false;
  p.suppress_blank = true;
  p.suppress_nst = true;
  p.initial_prompt = prompt ? prompt->c_str() : nullptr;
  // The values the engine relies on, in case a whisper.cpp update changes a default.
  p.no_context = true;
  p.single_segment = false;
  p.no_timestamps = false;
  p.token_timestamps = false;
  p.translate = false;
  p.detect_language = false;
  p.temperature = 0.0f;
  p.temperature_inc = 0.2f;
  p.entropy_thold = 2.4f;
  p.logprob_thold = -1.0f;
  p.no_speech_thold = 0.6f;
  p.max_initial_ts = 1.0f;
  p.length_penalty = -1.0f;
  p.n_max_text_ctx = 16384;
  p.offset_ms = 0;
  p.duration_ms = 0;
  p.vad = false;
  return p;
}

Result<WhisperTranscript> run_transcription(const WhisperEngine& engine, std::span<const float> samples,
                                            const std::vector<std::string>* vocabulary, const std::string& language,
                                            const char* prefix) {
  const auto t_start = Clock::now();
  if (samples.empty()) {
    log()->warn("{} Empty audio, returning empty string", prefix);
    return WhisperTranscript{};
  }
  // The duration assumes kSampleRate samples per second: 48000 samples log as 3.00s.
  const double duration = static_cast<double>(samples.size()) / 16000.0;
  log()->info("[Pipeline Timing] Audio duration: {} samples = {:.2f}s", samples.size(), duration);

  // min and max start at 0, so the logged range always includes 0; NaN samples are skipped here
  // but still reach rms, which then returns NaN, and is_silence lets that through.
  float min_v = 0.0f, max_v = 0.0f;
  for (float v : samples) {
    if (std::isnan(v)) continue;
    min_v = std::min(min_v, v);
    max_v = std::max(max_v, v);
  }
  const float level = rms(samples);
  log()->info("{} Audio stats: min={:.4f}, max={:.4f}, rms={:.4f}", prefix, min_v, max_v, level);
  if (is_silence(level)) {
    log()->warn("{} Audio RMS very low ({:.6f}), treating as silence", prefix, level);
    return WhisperTranscript{};
  }

  const auto t_params = Clock::now();
  std::optional<std::string> prompt;
  // initial_prompt returns none here only for a non-English language with a single empty term, the
  // one case that logs the no-prompt message.
  if (vocabulary && !vocabulary->empty()) {
    prompt = initial_prompt(language, vocabulary);
    if (prompt)
      log()->info("[Whisper] Using vocab prompt (lang={}, {} terms): {}", language, vocabulary->size(), *prompt);
    else
      log()->info("[Whisper] No initial prompt (lang={}, vocab empty)", language);
  } else {
    prompt = initial_prompt(language, nullptr);
  }
  const int n_threads = thread_count(available_cores(), engine.use_gpu);
  whisper_full_params params = base_params(language, prompt, n_threads);
  // Only this path turns on progress output; run_live and run_warmup keep the base value of false.
  params.print_progress = true;
  log()->info("[Pipeline Timing] FullParams created in {:.2f}ms, n_threads={} (gpu={})", ms_since(t_params), n_threads,
              engine.use_gpu);

  const auto t_state = Clock::now();
  // Each call gets its own state on the shared context, and StatePtr frees it on every return
  // below, including the failures.
  StatePtr state(whisper_init_state(engine.context.get()));
  if (!state) return fail(AppError::whisper(std::string("Failed to create state: ") + kContextFailure));
  log()->info("[Pipeline Timing] Whisper state created in {:.2f}ms", ms_since(t_state));

  log()->info("[Pipeline Timing] >>> Starting whisper inference (state.full()) — THIS IS THE KEY MEASUREMENT <<<");
  const auto t_full = Clock::now();
  const int status = whisper_full_with_state(engine.context.get(), state.get(), params, samples.data(),
                                             static_cast<int>(samples.size()));
  if (status != 0) return fail(AppError::whisper("Transcription failed: " + full_run_detail(status)));
  const double full_ms = ms_since(t_full);
  const double full_s = full_ms / 1000.0;
  log()->info("[Pipeline Timing] >>> Whisper inference (state.full()) completed in {:.2f}ms ({:.2f}s) — {:.1f}x realtime <<<",
              full_ms, full_s, full_s > 0.0 ? duration / full_s : 0.0);

  WhisperTranscript out;
  // The detected language is read only for "auto"; a negative id or a null code leaves
  // detected_language unset.
  if (language == "auto") {
    const int id = whisper_full_lang_id_from_state(state.get());
    if (id >= 0)
      if (const char* code = whisper_lang_str(id)) out.detected_language = code;
  }

  const auto t_seg = Clock::now();
  const int n_segments = whisper_full_n_segments_from_state(state.get());
  std::int64_t voiced = 0;
  std::string joined;
  for (int i = 0; i < n_segments; ++i) {
    // Segment times are in 10 ms units, hence the 0.01 factor below: t0 = 150 and t1 = 420 add
    // 2.70 s. Voiced time is added before the text check, so a segment with unusable text still
    // counts, and a segment with t1 <= t0 adds nothing.
    const std::int64_t t0 = whisper_full_get_segment_t0_from_state(state.get(), i);
    const std::int64_t t1 = whisper_full_get_segment_t1_from_state(state.get(), i);
    if (t1 > t0) voiced += t1 - t0;
    const char* raw = whisper_full_get_segment_text_from_state(state.get(), i);
    std::string_view text = raw ? raw : "";
    if (!raw || !utf8::is_valid(text)) {
      log()->warn("{} Segment {} text error: {}", prefix, i, raw ? "invalid utf-8 sequence" : "no text");
      continue;
    }
    log()->debug("{} Segment {} ({} chars)", prefix, i, utf8::char_count(text));
    joined += text;
  }
  out.voiced_seconds = static_cast<double>(voiced) * 0.01;
  log()->info("[Pipeline Timing] Segment extraction in {:.2f}ms — {} segments, {} chars, voiced={:.2f}s of {:.2f}s audio",
              ms_since(t_seg), n_segments, joined.size(), out.voiced_seconds, duration);

  // joined is trimmed first because strip_leading_punctuation trims white space only after
  // removing its prefixes: " . Hi" alone would come out as ". Hi".
  out.text = strip_leading_punctuation(trim_whitespace(joined));
  log()->info("{} Final result ({} chars)", prefix, utf8::char_count(out.text));
  if (is_hallucination(out.text)) {
    log()->warn("{} Filtered hallucination: \"{}\"", prefix, out.text);
    // A filtered hallucination returns a default transcript, which drops voiced_seconds and
    // detected_language along with the text.
    return WhisperTranscript{};
  }
  log()->info("[Pipeline Timing] Total transcription time: {:.2f}ms ({:.2f}s)", ms_since(t_start),
              ms_since(t_start) / 1000.0);
  return out;
}

}  // namespace

WhisperEngine::WhisperEngine(std::string backend, bool use_gpu, std::shared_ptr<whisper_context> context)
    : backend(std::move(backend)), use_gpu(use_gpu), context(std::move(context)) {}

WhisperEngine::~WhisperEngine() = default;

void WhisperEngine::run_on_decode_thread(const std::function<void()>& work) const {
  // The pool is created on the first call and holds one thread; the first job posted only names
  // it, so all later work runs after that.
  std::call_once(decode_thread_started_, [this] {
    decode_thread_ = std::make_unique<asio::thread_pool>(1);
    asio::post(*decode_thread_, [] { pthread_setname_np(pthread_self(), "whisper-decode"); });
  });
  // Work already on the decode thread runs inline, because posting it and waiting would make the
  // pool's only thread wait on itself forever.
  if (decode_thread_->get_executor().running_in_this_thread()) return work();
  // The captured references stay valid because done.get() blocks until the posted job has
  // finished; get also rethrows any exception thrown by work.
  std::packaged_task<void()> task([&work] { work(); });
  auto done = task.get_future();
  asio::post(*decode_thread_, [&task] { task(); });
  done.get();
}

std::optional<unsigned> available_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask counts only the processors this process may run on, which can be fewer than
  // hardware_concurrency reports; a failed call or zero falls back to hardware_concurrency, and a
  // zero from that gives none.
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  const unsigned hc = std::thread::hardware_concurrency();
  if (hc > 0) return hc;
  return std::nullopt;
}

int thread_count(std::optional<unsigned> cores, bool use_gpu) {
  // On CPU, 12 cores give min(10, 8) = 8, 2 cores give max(0, 1) = 1, and unknown gives 2; on GPU,
  // 16 cores give 4 and 2 cores give 2.
  const long c = static_cast<long>(cores.value_or(4));
  if (use_gpu) return static_cast<int>(std::min(c, 4L));
  return static_cast<int>(std::min(std::max(c - 2, 1L), 8L));
}

float rms(std::span<const float> samples) {
  if (samples.empty()) return 0.0f;
  float sum = 0.0f;
  for (float v : samples) sum += v * v;
  return std::sqrt(sum / static_cast<float>(samples.size()));
}

bool is_silence(float rms_value) { return rms_value < kSilenceRms; }  // NaN compares false: not silence

std::optional<std::string> initial_prompt(const std::string& language, const std::vector<std::string>* vocabulary) {
  if (!vocabulary || vocabulary->empty()) {
    if (language == "en") return std::string(kDefaultEnglishPrompt);
    return std::nullopt;
  }
  std::string terms;
  for (std::size_t i = 0; i < vocabulary->size(); ++i) {
    if (i) terms += ", ";
    terms += (*vocabulary)[i];
  }
  // For "en" with {"gRPC", "Kubernetes"} the prompt is "Hello, welcome. Important terms: gRPC,
  // Kubernetes. This is a clear, ..."; other languages get just "gRPC, Kubernetes". A single empty
  // term gives "" outside English, hence the check below.
  std::string prompt = language == "en"
                           ? "Hello, welcome. Important terms: " + terms +
                                 ". This is a clear, well-punctuated transcription with proper capitalization and grammar."
                           : terms;
  if (prompt.empty()) return std::nullopt;
  return prompt;
}

std::string full_run_detail(int status) {
  switch (status) {
    case -1: return "Failed to calculate the spectrogram for some reason.";
    case 7: return "Failed to run the encoder.";
    case 8: return "Failed to run the decoder.";
    default: return "Generic whisper error. Varies depending on the function. Error code: " + std::to_string(status);
  }
}

std::vector<float> warmup_signal() {
  std::vector<float> s(8000);
  // At kSampleRate the 8000 samples last 0.5 s; run_warmup feeds them straight to whisper_full,
  // with no silence check.
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = 0.01f * std::sin(0.1f * static_cast<float>(i));
  return s;
}

Result<std::shared_ptr<WhisperEngine>> load(const std::string& model_path, bool use_gpu) {
  // Native log routing is installed before the model file is read, so the loader's own messages
  // already reach the log.
  route_native_logs();
  log()->info("Loading whisper model from: {} (use_gpu={})", model_path, use_gpu);
  whisper_context_params cp = whisper_context_default_params();
  cp.use_gpu = use_gpu;
  cp.flash_attn = false;
  cp.gpu_device = 0;
  cp.dtw_token_timestamps = false;
  // The _no_state variant loads only the model; decoding state is created per run in
  // run_transcription, run_live and run_warmup.
  whisper_context* raw = whisper_init_from_file_with_params_no_state(model_path.c_str(), cp);
  if (!raw) return fail(AppError::whisper(std::string("Failed to load model: ") + kContextFailure));
  std::shared_ptr<whisper_context> ctx(raw, [](whisper_context* c) { whisper_free(c); });
  auto engine = std::make_shared<WhisperEngine>(use_gpu ? "Vulkan" : "CPU", use_gpu, std::move(ctx));
  log()->info("Whisper model loaded successfully (backend={}, flash_attn={})", engine->backend, engine->flash_attn);
  return engine;
}

Result<WhisperTranscript> transcribe(const WhisperEngine& engine, std::span<const float> samples,
                                     const std::string& language) {
  return on_decode_thread(engine, [&] {
    return run_transcription(engine, samples, nullptr, language, "[Whisper::transcribe]");
  });
}

Result<WhisperTranscript> transcribe_with_vocab(const WhisperEngine& engine, std::span<const float> samples,
                                                const std::vector<std::string>& vocabulary,
                                                const std::string& language) {
  // Delegating means an empty vocabulary runs with the "[Whisper::transcribe]" log prefix.
  if (vocabulary.empty()) return transcribe(engine, samples, language);
  return on_decode_thread(engine, [&] {
    return run_transcription(engine, samples, &vocabulary, language, "[Whisper::transcribe_with_vocab]");
  });
}

namespace {

Result<std::string> run_live(const WhisperEngine& engine, std::span<const float> samples, const std::string& language,
                             const std::optional<std::string>& prompt) {
  // Empty or silent audio gives an empty string rather than an error, as on the logged path but
  // without logging.
  if (samples.empty() || is_silence(rms(samples))) return std::string();
  // A supplied prompt is used as it is, even an empty string; only a missing one falls back to
  // initial_prompt without vocabulary.
  const std::optional<std::string> used_prompt = prompt ? prompt : initial_prompt(language, nullptr);
  whisper_full_params params = base_params(language, used_prompt, thread_count(available_cores(), engine.use_gpu));
  StatePtr state(whisper_init_state(engine.context.get()));
  if (!state) return fail(AppError::whisper(std::string("Failed to create state: ") + kContextFailure));
  const int status = whisper_full_with_state(engine.context.get(), state.get(), params, samples.data(),
                                             static_cast<int>(samples.size()));
  if (status != 0) return fail(AppError::whisper("Live transcription failed: " + full_run_detail(status)));
  std::string joined;
  const int n = whisper_full_n_segments_from_state(state.get());
  for (int i = 0; i < n; ++i) {
    const char* raw = whisper_full_get_segment_text_from_state(state.get(), i);
    // Segments with no text or invalid UTF-8 are dropped without a log line.
    if (raw && utf8::is_valid(raw)) joined += raw;
  }
  std::string text = strip_leading_punctuation(trim_whitespace(joined));
  if (is_hallucination(text)) return std::string();
  return text;
}

void run_warmup(const WhisperEngine& engine) {
  log()->info("[Warmup] Running Vulkan shader warmup inference...");
  const auto t0 = Clock::now();
  const std::vector<float> signal = warmup_signal();
  const std::string language = "en";
  // The warm-up uses a fixed two threads and no prompt, and its whisper_full status is discarded;
  // only a failed state creation is logged.
  whisper_full_params params = base_params(language, std::nullopt, 2);
  params.suppress_nst = false;
  StatePtr state(whisper_init_state(engine.context.get()));
  if (!state) {
    log()->warn("[Warmup] Failed to create state for warmup: {}", kContextFailure);
    return;
  }
  (void)whisper_full_with_state(engine.context.get(), state.get(), params, signal.data(),
                                static_cast<int>(signal.size()));
  log()->info("[Warmup] Vulkan shader warmup complete in {}ms",
              std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

}  // namespace

Result<std::string> transcribe_live(const WhisperEngine& engine, std::span<const float> samples,
                                    const std::string& language, const std::optional<std::string>& prompt) {
  return on_decode_thread(engine, [&] { return run_live(engine, samples, language, prompt); });
}

void warmup(const WhisperEngine& engine) {
  if (!engine.use_gpu) return;
  // CPU engines skip warm-up. The lambda returns true only because on_decode_thread keeps fn's
  // result in an optional, which cannot hold void.
  on_decode_thread(engine, [&] {
    run_warmup(engine);
    return true;
  });
}

}  // namespace whisper::engine
