// Typed delivery against `xdotool type --delay 0`: one plain text (ASCII and Latin-1 letters that
// the US layout types, line breaks) typed into the test receiver window by our injector (the real
// type-out path) and by xdotool, alternating, best of five, each timed from the start of the typing
// until the receiver holds the whole text. Then the same text with 20 characters outside the
// keymap, ours alone, on a fresh keymap each run so that the spare keycodes must be bound. Run it
// under scripts/lib/with-services.sh. The last line is `ratio: <ours / xdotool> exact: <yes|no>`.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "core/utf8.hpp"
#include "paste/inject.hpp"
#include "paste/paste.hpp"
#include "support/keyboard_layout.hpp"
#include "support/receiver_window.hpp"

extern char** environ;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 5;

// A short dictation: ASCII and a few Latin-1 letters (xdotool types no line break).
const std::string kPlain =
    "The quick brown fox jumps over the lazy dog, then rests. Meeting notes for Tuesday: review the "
    "budget (Q3), send the café draft to Anna & Mark, book room 4B at 10:30! "
    "Questions? Call +1 555-0134 or write to team@example.org; merci, à bientôt.";
// Twenty characters that neither the US keymap nor the plain text has.
const std::string kOutside = " ü ö ä ß € — „ “ ✓ 東 京 ½ ñ ø å ç ï Ж λ ¿";

// Waits until the receiver holds `text`; the moment it did, or nothing after 20 s.
std::optional<Clock::time_point> landed(const testing_support::ReceiverWindow& receiver, const std::string& text) {
  const auto deadline = Clock::now() + 20s;
  while (Clock::now() < deadline) {
    if (receiver.text() == text) return Clock::now();
    std::this_thread::sleep_for(500us);
  }
  return std::nullopt;
}

bool xdotool_type(const std::string& text) {
  const char* argv[] = {"xdotool", "type", "--delay", "0", "--", text.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One run into a fresh receiver: seconds until the whole text arrived, or nothing.
template <class Type>
std::optional<double> timed_run(const std::string& text, Type type) {
  testing_support::ReceiverWindow receiver;
  if (!receiver.ready()) return std::nullopt;
  const auto start = Clock::now();
  if (!type(text)) return std::nullopt;
  const auto end = landed(receiver, text);
  if (!end) {
    std::fprintf(stderr, "not exact: the receiver holds \"%s\"\n", receiver.text().c_str());
    return std::nullopt;
  }
  return std::chrono::duration<double>(*end - start).count();
}

// Our typing call alone (the keys handed to the X server), best of all runs.
std::optional<double> best_call;

bool ours(const std::string& text) {
  const auto start = Clock::now();
  const bool ok = paste::inject::type_keys(0, text).has_value();
  const double call = std::chrono::duration<double>(Clock::now() - start).count();
  if (!best_call || call < *best_call) best_call = call;
  return ok;
}

std::string seconds(const std::optional<double>& s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f s", s.value_or(0));
  return s ? buf : "failed";
}

// The runs of one kind: their times as printed, the best, and whether every run was exact.
struct Runs {
  std::string times;
  std::optional<double> best;
  bool exact = true;

  void add(const std::optional<double>& t) {
    times += " " + (t ? seconds(t).substr(0, 5) : std::string("failed"));
    if (!t) exact = false;
    else if (!best || *t < *best) best = t;
  }
};

}  // namespace

int main() {
  testing_support::KeyboardLayout layout("us");
  if (!layout.ok()) {
    std::fprintf(stderr, "bench_typing needs the test X server (scripts/lib/with-services.sh)\n");
    return 1;
  }
  Runs plain, xdotool, outside;
  for (int round = 0; round < kRounds; ++round) {
    // Alternate which goes first, so neither always meets the X server right after the other.
    if (round % 2 == 0) {
      plain.add(timed_run(kPlain, ours));
      xdotool.add(timed_run(kPlain, xdotool_type));
    } else {
      xdotool.add(timed_run(kPlain, xdotool_type));
      plain.add(timed_run(kPlain, ours));
    }
  }
  for (int round = 0; round < kRounds; ++round) {
    testing_support::KeyboardLayout fresh("us");  // no spare keycode bound yet
    outside.add(timed_run(kPlain + kOutside, ours));
  }
  std::printf("text: %zu characters\n", utf8::char_count(kPlain));
  std::printf("ours, runs:%s\n", plain.times.c_str());
  std::printf("xdotool type --delay 0, runs:%s\n", xdotool.times.c_str());
  std::printf("ours (best of %d): %s\n", kRounds, seconds(plain.best).c_str());
  std::printf("xdotool type --delay 0 (best of %d): %s%s\n", kRounds, seconds(xdotool.best).c_str(),
              xdotool.exact ? "" : " (not exact in every run)");
  std::printf("ours, the typing call alone (best): %.1f ms\n", best_call.value_or(0) * 1000);
  std::printf("ours with 20 characters outside the keymap, spares bound afresh (best of %d): %s%s\n", kRounds,
              seconds(outside.best).c_str(), outside.exact ? "" : " (not exact in every run)");
  const bool exact = plain.exact && outside.exact;
  if (!plain.best || !xdotool.best) {
    std::printf("ratio: n/a exact: %s\n", exact ? "yes" : "no");
    return 1;
  }
  std::printf("ratio: %.2f exact: %s\n", *plain.best / *xdotool.best, exact ? "yes" : "no");
  return 0;
}
