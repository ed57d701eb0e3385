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

// The correction from a typed text to a wanted one: delete this many characters (Unicode scalar
// values) at the end, then type the suffix.
struct RetypeDiff {
  std::size_t backspaces = 0;
  std::string suffix;
  bool operator==(const RetypeDiff&) const = default;
};
RetypeDiff diff_for_retype(const std::string& typed, const std::string& wanted);

enum class ReconcileOutcome { Completed, NotFocused };
// Corrects the live-typed text in the target into the final text. The target must still have the
// focus: otherwise nothing is typed and the caller keeps the final text elsewhere.
Result<ReconcileOutcome> reconcile_live_text(const shell::AppHandle& app, const std::string& typed,
                                             const std::string& final_text);
// Whether the user holds Ctrl, Shift, Alt or Super: keys typed now would become shortcuts.
bool modifier_held();

}  // namespace paste::inject
