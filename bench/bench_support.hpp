#pragma once
// Small helpers the benchmarks share: times, medians, espeak-ng speech as samples, and the
// test hotkey (Ctrl+Shift+F9) through XTEST. Include it after the project headers: Xlib's macros
// clash with them.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Speech {
  std::vector<float> samples;
  std::uint32_t rate = 0;
};

// espeak-ng's WAV: the rate from the format chunk, 16-bit samples from the data chunk on.
inline Speech speech_of(const std::string& text, const std::filesystem::path& wav) {
  const std::string cmd = "espeak-ng -s 150 -w '" + wav.string() + "' '" + text + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  std::ifstream in(wav, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  const std::string b = ss.str();
  Speech s;
  if (b.size() < 44) return s;
  std::memcpy(&s.rate, b.data() + 24, 4);
  const auto data = b.find("data");
  if (data == std::string::npos) return s;
  for (std::size_t i = data + 8; i + 1 < b.size(); i += 2) {
    std::int16_t v;
    std::memcpy(&v, b.data() + i, 2);
    s.samples.push_back(static_cast<float>(v) / 32768.0f);
  }
  return s;
}

// The test hotkey Ctrl+Shift+F9, held down (push-to-talk) and let go.
inline Clock::time_point hotkey_down(Display* d) {
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Control_L), True, 0);
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Shift_L), True, 0);
  XSync(d, False);
  const auto at = Clock::now();
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_F9), True, 0);
  XSync(d, False);
  return at;
}

inline void hotkey_up(Display* d) {
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_F9), False, 0);
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Shift_L), False, 0);
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Control_L), False, 0);
  XSync(d, False);
}

// One press and release; returns the moment the key went down.
inline Clock::time_point press_hotkey(Display* d) {
  const auto at = hotkey_down(d);
  hotkey_up(d);
  return at;
}

}  // namespace bench
