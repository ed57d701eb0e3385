// Clipboard paste: save the user's clipboard text, put the dictation there, bring the target back,
// send Ctrl+V, then restore the saved text.
#include <fmt/format.h>

#include <chrono>
#include <thread>

#include "core/utf8.hpp"
#include "logging/logger.hpp"
#include "paste/desktop.hpp"
#include "paste/paste.hpp"

namespace paste {

namespace {
const logging::Target log{"sayloom_lib::paste"};

double ms_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

const char* elevation_text(platform::Elevation e) {
  switch (e) {
    case platform::Elevation::Elevated: return "Some(true)";
    case platform::Elevation::NotElevated: return "Some(false)";
    case platform::Elevation::Undetermined: return "None";
  }
  return "None";
}
}  // namespace

Result<PasteReport> paste_text(const shell::AppHandle& app, const std::string& text) {
  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  if (text.empty()) return PasteReport{};
  log()->info("Pasting text ({} chars)", utf8::char_count(text));
  auto d = desktop();

  auto t = clock::now();
  std::optional<std::string> saved;
  if (d->clipboard)
    if (auto prev = d->clipboard->read_text()) saved = std::move(*prev);
  log()->info("[Pipeline Timing] Clipboard save (read original) in {:.2f}ms", ms_since(t));

  t = clock::now();
  if (auto r = set_clipboard_text(app, text); !r) return fail(r.error());
  log()->info("[Pipeline Timing] Clipboard set (write transcription) in {:.2f}ms", ms_since(t));

  PasteReport report;
  std::tie(report.app, report.class_) = target_window_info(app);

  const auto hwnd = app.state().target_hwnd.get();
  const auto pid = app.state().target_pid.get();
  log()->info("[Paste Diag] saved target window: {}", hwnd ? describe_window(*hwnd) : std::string("none"));
  const auto fg_before = d->windows ? d->windows->foreground() : std::nullopt;
  log()->info("[Paste Diag] foreground BEFORE restore: {}", describe_window(fg_before));
  log()->info("[Paste Diag] elevation: sayloom={} target={} (target=None while sayloom=Some(false) usually means an "
              "elevated target → UIPI silently drops injected keys)",
              elevation_text(d->self_elevation()),
              elevation_text(pid ? d->elevation(*pid) : platform::Elevation::Undetermined));
  const bool verified = d->clipboard && d->clipboard->read_text().value_or(std::string()) == text &&
                        d->clipboard->read_text().has_value();
  log()->info("[Paste Diag] clipboard write verified (readback matches): {}", verified ? "true" : "false");

  if (auto title = target_elevation(app)) {
    log()->warn("[Paste] Target window \"{}\" is elevated and we aren't — Windows blocks synthetic input. Skipping "
                "Ctrl+V; text stays on clipboard for the user to paste manually.",
                *title);
    app.emit("paste-elevation-blocked", {{"target_title", *title}});
    log()->info("[Pipeline Timing] Total paste time (elevation-blocked, clipboard only): {:.2f}ms", ms_since(start));
    report.blocked = true;
    return report;
  }

  t = clock::now();
  if (!restore_target_window(app)) {
    app.emit("paste-target-gone", nullptr);
    log()->info("[Pipeline Timing] Total paste time (target gone, clipboard only): {:.2f}ms", ms_since(start));
    report.target_gone = true;
    return report;
  }
  log()->info("[Pipeline Timing] Window restore in {:.2f}ms", ms_since(t));

  const auto fg_after = d->windows ? d->windows->foreground() : std::nullopt;
  const bool matches = hwnd && fg_after == hwnd;
  log()->info("[Paste Diag] foreground AFTER restore: {} | matches saved target: {}", describe_window(fg_after),
              matches ? "true" : "false");
  if (!matches)
    log()->warn("[Paste Diag] Foreground is NOT the saved target after restore — Ctrl+V will land in the wrong "
                "window or be dropped. SetForegroundWindow was likely blocked by Windows focus-stealing prevention.");
  log()->info("[Paste Diag] injecting Ctrl+V into foreground: {}", describe_window(fg_after));

  t = clock::now();
  const int accepted = d->keys ? d->keys->send_ctrl_v() : 0;
  log()->info("[Paste Diag] SendInput accepted {}/{} key events (0 = OS rejected the injection entirely)", accepted, 4);
  if (accepted < 4) return fail(AppError::paste(fmt::format("SendInput accepted only {}/{} events", accepted, 4)));
  log()->info("[Pipeline Timing] Keystroke injection (Ctrl+V) in {:.2f}ms", ms_since(t));

  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  log()->info("[Paste Diag] foreground AFTER Ctrl+V: {}",
              describe_window(d->windows ? d->windows->foreground() : std::nullopt));
  // The target reads the clipboard asynchronously after Ctrl+V; give it time before restoring.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));

  t = clock::now();
  if (saved) {
    if (auto r = set_clipboard_text(app, *saved); !r) {
      log()->warn("Failed to restore original clipboard contents: {}", r.error().display());
      app.emit("clipboard-restore-failed", "Sayloom couldn't restore your previous clipboard after pasting.");
    }
  }
  log()->info("[Pipeline Timing] Clipboard restore in {:.2f}ms", ms_since(t));
  log()->info("[Pipeline Timing] Total paste time: {:.2f}ms", ms_since(start));
  log()->info("Paste completed successfully");
  return report;
}

}  // namespace paste
