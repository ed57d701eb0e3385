// Our Whisper engine against whisper.cpp's own whisper-cli from the same build, on the generated
// model with the real tiny.en dimensions (random weights: the compute is real, the text is not).
//
// Both sides transcribe the same 10 s clip, written as 16-bit PCM to one WAV file; our side turns
// it into floats as the CLI's reader does (divided by 32768), so the two decode the same input.
// The CLI is given our engine's parameters: CPU only, no flash attention, the thread count our
// engine uses, greedy with one candidate and beam size 1, English with our English prompt,
// non-speech tokens suppressed, and whisper.cpp's defaults for the rest (temperature 0, fallback
// step 0.2, entropy 2.4, log-probability -1, no-speech 0.6). The clip fits one 30 s window, which
// keeps every run to a few seconds; the same text on both sides shows the parameters agree.
//
// Compared, alternating runs, best of each: one whole run per process on both sides (process
// start, backend set-up, model load, one transcription, exit). Ours is this program started again
// with --once. Also shown: the transcription alone, ours timed around the transcribe call in that
// process, the CLI's as its own "total time" less its "load time" (whisper_print_timings; this
// still holds its backend set-up). Then the time to the first transcription in one process: a cold
// load followed by the transcription, against the transcription with an engine the preload loaded
// beforehand. The last line is `ratio: <our run / the CLI's run>`.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "logging/logger.hpp"
#include "whisper/engine.hpp"
#include "whisper/models_preload.hpp"
#include "support/wav_file.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRuns = 5;
constexpr int kRate = 16000;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// A voiced-looking 220 Hz tone with a slow swell and a little noise, as 16-bit PCM.
std::vector<std::int16_t> clip(double seconds) {
  const auto n = static_cast<std::size_t>(seconds * kRate);
  std::vector<std::int16_t> s(n);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> noise(-0.01, 0.01);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double v = 0.1 * std::sin(2 * M_PI * 220 * t) * (0.6 + 0.4 * std::sin(2 * M_PI * 3 * t)) + noise(rng);
    s[i] = static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
  }
  return s;
}

void write_wav(const fs::path& p, const std::vector<std::int16_t>& s) { testing_support::write_wav16_mono(p, s, kRate); }

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The samples of a file written by write_wav (44-byte header), as floats.
std::vector<float> read_wav(const fs::path& p) {
  const std::string bytes = read_all(p);
  if (bytes.size() < 44) return {};
  std::vector<float> out((bytes.size() - 44) / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    std::int16_t v;
    std::memcpy(&v, bytes.data() + 44 + 2 * i, 2);
    out[i] = static_cast<float>(v) / 32768.0f;
  }
  return out;
}

std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string trimmed(const std::string& s) {
  const auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

double timing_ms(const std::string& log, const std::string& name) {
  std::smatch m;
  const std::regex re("whisper_print_timings:\\s+" + name + " time =\\s+([0-9.]+) ms");
  if (!std::regex_search(log, m, re)) return -1;
  return std::stod(m[1]);
}

struct Run {
  double transcribe_ms = 0, process_ms = 0;
  std::string text;
};

// Runs a command with its output in files; the whole run's wall time.
double run_command(const std::string& cmd, const std::string& what, const fs::path& err) {
  const auto t0 = Clock::now();
  const int rc = std::system(cmd.c_str());
  const double ms = ms_since(t0);
  if (rc != 0) {
    std::fprintf(stderr, "%s failed (%d):\n%s\n", what.c_str(), rc, read_all(err).c_str());
    std::exit(1);
  }
  return ms;
}

Run run_cli(const std::string& cli, const std::string& model, const fs::path& wav, int threads, const fs::path& dir) {
  const fs::path out = dir / "cli.out", err = dir / "cli.err";
  const std::string cmd = shell_quote(cli) + " -m " + shell_quote(model) + " -f " + shell_quote(wav.string()) +
                          " -t " + std::to_string(threads) + " -l en -ng -nfa -bs 1 -bo 1 -sns --prompt " +
                          shell_quote(whisper::engine::kDefaultEnglishPrompt) + " >" + shell_quote(out.string()) +
                          " 2>" + shell_quote(err.string());
  Run r;
  r.process_ms = run_command(cmd, "whisper-cli", err);
  const std::string log = read_all(err);
  const double total = timing_ms(log, "total"), load = timing_ms(log, "load");
  if (total < 0 || load < 0) {
    std::fprintf(stderr, "no timings in the CLI's output:\n%s\n", log.c_str());
    std::exit(1);
  }
  r.transcribe_ms = total - load;
  // "[00:00:00.000 --> 00:00:10.000]   text" per segment.
  std::istringstream lines(read_all(out));
  for (std::string line; std::getline(lines, line);) {
    const auto close = line.find(']');
    if (line.empty() || line[0] != '[' || close == std::string::npos) continue;
    r.text += line.substr(close + 1);
  }
  r.text = trimmed(r.text);
  return r;
}

Run run_ours(const std::string& self, const std::string& model, const fs::path& wav, const fs::path& dir) {
  const fs::path out = dir / "ours.out", err = dir / "ours.err";
  const std::string cmd = shell_quote(self) + " --once " + shell_quote(model) + " " + shell_quote(wav.string()) +
                          " >" + shell_quote(out.string()) + " 2>" + shell_quote(err.string());
  Run r;
  r.process_ms = run_command(cmd, "our run", err);
  std::istringstream in(read_all(out));
  in >> r.transcribe_ms;
  std::getline(in, r.text);
  r.text = trimmed(r.text);
  return r;
}

std::string transcribe_or_exit(const whisper::engine::WhisperEngine& e, const std::vector<float>& samples) {
  auto r = whisper::engine::transcribe(e, samples, "en");
  if (!r) {
    std::fprintf(stderr, "transcription failed: %s\n", r.error().display().c_str());
    std::exit(1);
  }
  return r->text;
}

std::shared_ptr<whisper::engine::WhisperEngine> load_or_exit(const std::string& model) {
  auto e = whisper::engine::load(model, false);
  if (!e) {
    std::fprintf(stderr, "load failed: %s\n", e.error().display().c_str());
    std::exit(1);
  }
  return *e;
}

// One whole run of our engine in this process; prints "<transcribe ms> <text>".
int run_once(const std::string& model, const fs::path& wav) {
  const auto samples = read_wav(wav);
  auto e = load_or_exit(model);
  const auto t0 = Clock::now();
  const std::string text = transcribe_or_exit(*e, samples);
  std::printf("%.3f %s\n", ms_since(t0), text.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  logging::init("warn");
  if (argc == 4 && std::string(argv[1]) == "--once") return run_once(argv[2], argv[3]);
  const std::string model = argc > 1 ? argv[1] : SAYLOOM_BENCH_MODEL;
  const std::string cli = argc > 2 ? argv[2] : SAYLOOM_WHISPER_CLI;
  const std::string self = fs::read_symlink("/proc/self/exe").string();

  const fs::path dir = fs::temp_directory_path() / ("sayloom-bench-whisper-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path wav = dir / "clip.wav";
  write_wav(wav, clip(10.0));
  const std::vector<float> samples = read_wav(wav);

  const int threads = whisper::engine::thread_count(whisper::engine::available_cores(), false);
  std::printf("model: %s\nclip: 10.0 s, %zu samples; %d threads, CPU, greedy (best of 1, beam 1)\n", model.c_str(),
              samples.size(), threads);

  // Time to the first transcription in one process. The process's first load also pays the
  // backend set-up, as a real cold start does; best of several runs is shown.
  double cold_ms = 1e300, warm_ms = 1e300, load_ms = 1e300;
  for (int i = 0; i < kRuns; ++i) {
    {
      const auto t0 = Clock::now();
      auto e = load_or_exit(model);
      load_ms = std::min(load_ms, ms_since(t0));
      transcribe_or_exit(*e, samples);
      cold_ms = std::min(cold_ms, ms_since(t0));
    }
    {
      auto e = whisper::models::preload_blocking(model, false);
      if (!e) return 1;
      const auto t0 = Clock::now();
      transcribe_or_exit(**e, samples);
      warm_ms = std::min(warm_ms, ms_since(t0));
    }
  }

  Run ours{1e300, 1e300, {}}, theirs{1e300, 1e300, {}};
  for (int i = 0; i < kRuns; ++i) {
    const Run o = run_ours(self, model, wav, dir);
    const Run c = run_cli(cli, model, wav, threads, dir);
    ours = {std::min(ours.transcribe_ms, o.transcribe_ms), std::min(ours.process_ms, o.process_ms), o.text};
    theirs = {std::min(theirs.transcribe_ms, c.transcribe_ms), std::min(theirs.process_ms, c.process_ms), c.text};
  }
  std::error_code ec;
  fs::remove_all(dir, ec);

  std::printf("first transcription, cold (load %.0f ms, then transcribe): %.0f ms\n", load_ms, cold_ms);
  std::printf("first transcription, warm (preloaded engine): %.0f ms\n", warm_ms);
  std::printf("transcription alone: ours %.0f ms, whisper-cli %.0f ms (with its backend set-up)\n",
              ours.transcribe_ms, theirs.transcribe_ms);
  std::printf("whole run: ours %.0f ms, text \"%s\"\n", ours.process_ms, ours.text.c_str());
  std::printf("whole run: whisper-cli %.0f ms, text \"%s\"\n", theirs.process_ms, theirs.text.c_str());
  std::printf("same text: %s\n", ours.text == theirs.text ? "yes" : "no");
  std::printf("ratio: %.3f\n", ours.process_ms / theirs.process_ms);
  return 0;
}
