#include "paste/inject.hpp"

#include <fmt/format.h>

#include "core/utf8.hpp"
#include "paste/desktop.hpp"

namespace paste::inject {

namespace {
// Back from the plan's UTF-16 units to characters for the platform's key injector.
std::vector<platform::SyntheticKey> to_keys(const std::vector<KeyStep>& plan) {
  std::vector<platform::SyntheticKey> keys;
  keys.reserve(plan.size());
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const auto& step = plan[i];
    if (step.kind == KeyStep::Kind::Backspace) keys.push_back({platform::SyntheticKey::Kind::Backspace});
    else if (step.kind == KeyStep::Kind::Enter) keys.push_back({platform::SyntheticKey::Kind::Enter});
    else {
      char32_t cp = step.value;
      if (cp >= 0xd800 && cp < 0xdc00 && i + 1 < plan.size() && plan[i + 1].kind == KeyStep::Kind::Unit) {
        cp = 0x10000 + ((cp - 0xd800) << 10) + (plan[i + 1].value - 0xdc00);
        ++i;
      }
      keys.push_back({platform::SyntheticKey::Kind::Character, cp});
    }
  }
  return keys;
}
}  // namespace

std::vector<KeyStep> build_key_plan(std::size_t backspaces, const std::string& text) {
  std::vector<KeyStep> plan(backspaces, KeyStep{KeyStep::Kind::Backspace, 0});
  // Bytes that are not UTF-8 are typed as U+FFFD, one each.
  for (std::size_t i = 0; i < text.size();) {
    const auto [length, cp, valid] = utf8::decode_at(text, i);
    i += length;
    if (cp == U'\r') continue;
    if (cp == U'\n') {
      plan.push_back({KeyStep::Kind::Enter, 0});
    } else if (cp >= 0x10000) {
      const char32_t v = cp - 0x10000;
      plan.push_back({KeyStep::Kind::Unit, static_cast<std::uint16_t>(0xd800 + (v >> 10))});
      plan.push_back({KeyStep::Kind::Unit, static_cast<std::uint16_t>(0xdc00 + (v & 0x3ff))});
    } else {
      plan.push_back({KeyStep::Kind::Unit, static_cast<std::uint16_t>(cp)});
    }
  }
  return plan;
}

Result<void> type_keys(std::size_t backspaces, const std::string& text) {
  const auto plan = build_key_plan(backspaces, text);
  if (plan.empty()) return {};
  const auto keys = to_keys(plan);
  // A press and a release per key, all in one batch.
  const int sent = static_cast<int>(keys.size() * 2);
  auto d = desktop();
  const int accepted = d->keys ? d->keys->send_keys(keys) : 0;
  if (accepted != sent)
    return fail(AppError::paste(fmt::format("SendInput accepted only {}/{} live-typing events", accepted, sent)));
  return {};
}

bool target_is_foreground(const shell::AppHandle& app) {
  const auto saved = app.state().target_hwnd.get();
  if (!saved) return false;
  auto d = desktop();
  const auto fg = d->windows ? d->windows->foreground() : std::nullopt;
  return fg && *fg == *saved;
}

}  // namespace paste::inject
