#pragma once
// What the run does with every outcome of the Whisper job other than a plain success, and the
// checks on every GPU success: reports, the CPU retry, the suspicious-result counter.
#include <optional>
#include <string>

#include "hotkeys/pipeline_run.hpp"

namespace hotkeys {

// The transcription's context, kept for retries and crash reports.
struct WhisperContext {
  std::string model_path;
  bool use_gpu = false;
  std::vector<std::string> vocabulary;
  std::string language;
  std::optional<std::uintmax_t> model_file_size;
  bool network_path = false;
  bool cached = false;
  bool gpu_auto_disabled = false;
  std::string system_info;
  std::uint64_t generation = 0;
  Clock::time_point start;
};

struct WhisperJobResult {
  std::optional<WhisperOutcome> outcome;
  std::optional<std::string> join_error;  // the job failed outside its catch
};

// The transcript to go on with (the engine already put back or dropped), or the run's error.
Result<RawTranscript> handle_whisper_outcome(PipelineRun& run, const WhisperContext& ctx, WhisperJobResult result);

// Whether a GPU success looks like a silent failure of the GPU backend.
bool is_suspicious_gpu_result(bool used_gpu, double raw_duration_s, const std::string& text, std::uint64_t job_ms,
                              float audio_rms);

}  // namespace hotkeys
