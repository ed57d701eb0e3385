// Live typing's corrections: the difference between what was typed and what should stand, and
// the final reconcile of the typed text into the finished transcript.
#include <unicode/utf8.h>

#include "logging/logger.hpp"
#include "paste/desktop.hpp"
#include "paste/inject.hpp"

namespace paste::inject {

namespace {
const logging::Target log{"sayloom_lib::paste::inject"};

// Byte offsets of the scalar values of a UTF-8 text (an invalid byte counts as one).
std::vector<std::size_t> scalar_starts(const std::string& text) {
  std::vector<std::size_t> starts;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto len = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < len) {
    starts.push_back(static_cast<std::size_t>(i));
    UChar32 c;
    U8_NEXT(s, i, len, c);
    (void)c;
  }
  starts.push_back(text.size());
  return starts;
}
}  // namespace

RetypeDiff diff_for_retype(const std::string& typed, const std::string& wanted) {
  const auto a = scalar_starts(typed), b = scalar_starts(wanted);
  const std::size_t na = a.size() - 1, nb = b.size() - 1;
  std::size_t p = 0;
  while (p < na && p < nb && a[p + 1] - a[p] == b[p + 1] - b[p] &&
         typed.compare(a[p], a[p + 1] - a[p], wanted, b[p], b[p + 1] - b[p]) == 0)
    ++p;
  return RetypeDiff{na - p, wanted.substr(b[p])};
}

Result<ReconcileOutcome> reconcile_live_text(const shell::AppHandle& app, const std::string& typed,
                                             const std::string& final_text) {
  if (typed == final_text) return ReconcileOutcome::Completed;
  if (!target_is_foreground(app)) {
    log()->warn("[Live] target not focused at reconcile; the final text goes to the clipboard");
    return ReconcileOutcome::NotFocused;
  }
  const auto diff = diff_for_retype(typed, final_text);
  if (auto r = type_keys(diff.backspaces, diff.suffix); !r) return fail(r.error());
  return ReconcileOutcome::Completed;
}

bool modifier_held() {
  auto d = desktop();
  return d->keys && d->keys->modifier_held();
}

}  // namespace paste::inject
