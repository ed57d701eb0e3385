#pragma once
// Synthetic keyboard input into whatever window has the focus.
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

struct SyntheticKey {
  enum class Kind : std::uint16_t { Backspace = 0, Enter = 1, Character = 2 };
  Kind kind;
  char32_t character = 0;  // for Character
};

class KeyInjector {
public:
  virtual ~KeyInjector() = default;
  // Ctrl down, V down, V up, Ctrl up: how many of the four events the system accepted.
  virtual int send_ctrl_v() = 0;
  // Each key as a press and a release, all in one batch: how many events were accepted.
  virtual int send_keys(const std::vector<SyntheticKey>& keys) = 0;
  // Whether a Ctrl, Shift, Alt or Super key is down right now; a backend that cannot tell says no.
  virtual bool modifier_held() { return false; }
};

// XTest on the X server named by DISPLAY; null without a display or the XTEST extension.
std::shared_ptr<KeyInjector> xtest_key_injector();

}  // namespace platform
