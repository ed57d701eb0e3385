#pragma once
// Typed keystrokes: a key plan of backspaces, line breaks and UTF-16 units, sent in one batch.
#include <cstdint>
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "shell/shell.hpp"

namespace paste::inject {

struct KeyStep {
  enum class Kind : std::uint16_t { Backspace = 0, Enter = 1, Unit = 2 };
  Kind kind;
  std::uint16_t value = 0;  // the UTF-16 unit of a Unit step
  bool operator==(const KeyStep&) const = default;
};

std::vector<KeyStep> build_key_plan(std::size_t backspaces, const std::string& text);
Result<void> type_keys(std::size_t backspaces, const std::string& text);
bool target_is_foreground(const shell::AppHandle& app);

}  // namespace paste::inject
