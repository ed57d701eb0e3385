#pragma once
// A stand-in Whisper engine for code that only moves engines around (the pipeline, live typing):
// any non-null pointer stands for one; nothing looks inside it.
#include <memory>

namespace whisper::engine {
class WhisperEngine;
}
namespace parakeet::engine {
class ParakeetEngine;
}

namespace testing_support {

inline std::shared_ptr<whisper::engine::WhisperEngine> stand_in_whisper_engine() {
  return std::shared_ptr<whisper::engine::WhisperEngine>(
      reinterpret_cast<whisper::engine::WhisperEngine*>(new int(1)),
      [](whisper::engine::WhisperEngine* p) { delete reinterpret_cast<int*>(p); });
}

inline std::shared_ptr<parakeet::engine::ParakeetEngine> stand_in_parakeet_engine() {
  return std::shared_ptr<parakeet::engine::ParakeetEngine>(
      reinterpret_cast<parakeet::engine::ParakeetEngine*>(new int(1)),
      [](parakeet::engine::ParakeetEngine* p) { delete reinterpret_cast<int*>(p); });
}

}  // namespace testing_support
