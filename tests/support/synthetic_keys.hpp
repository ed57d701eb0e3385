#pragma once
// Text as the key injector's batch: each character a key, a line feed the Enter key.
#include <string>
#include <vector>

#include "platform/key_injector.hpp"

namespace testing_support {

inline std::vector<platform::SyntheticKey> keys_for(const std::u32string& text) {
  std::vector<platform::SyntheticKey> keys;
  for (char32_t c : text)
    keys.push_back(c == U'\n' ? platform::SyntheticKey{platform::SyntheticKey::Kind::Enter}
                              : platform::SyntheticKey{platform::SyntheticKey::Kind::Character, c});
  return keys;
}

}  // namespace testing_support
