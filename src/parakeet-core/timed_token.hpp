#pragma once
#include <string>

namespace parakeet_core {

// One item of text with its span in seconds from the start of the buffer.
struct TimedToken {
  std::string text;
  float start = 0.0f;
  float end = 0.0f;
  bool operator==(const TimedToken&) const = default;
};

}  // namespace parakeet_core
