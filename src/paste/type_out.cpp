// Typed delivery for targets that look like embedded-browser applications, whose asynchronous
// clipboard reads race with the clipboard restore.
#include <algorithm>
#include <array>
#include <chrono>

#include "logging/logger.hpp"
#include "paste/desktop.hpp"
#include "paste/inject.hpp"
#include "paste/paste.hpp"

namespace paste {

namespace {
const logging::Target log{"sayloom_lib::paste"};

// Real browsers paste reliably; only browser-engine windows of other applications get typed keys.
// Linux executables carry no ".exe", so both spellings are listed, with the names Linux builds use.
constexpr std::array<std::string_view, 23> kKnownBrowsers = {
    "arc.exe",     "brave.exe",     "opera.exe",   "opera_gx.exe",   "chrome.exe",       "chromium.exe",
    "msedge.exe",  "vivaldi.exe",   "firefox.exe", "arc",            "brave",            "opera",
    "chrome",      "chromium",      "msedge",      "vivaldi",        "firefox",          "google-chrome",
    "brave-browser", "chromium-browser", "vivaldi-bin", "microsoft-edge", "opera_gx"};

// Files every Chromium-engine build ships beside its executable: the resource pack, and the ICU
// data or a V8 snapshot.
constexpr std::string_view kEngineResources = "resources.pak";
constexpr std::array<std::string_view, 3> kEngineData = {"icudtl.dat", "v8_context_snapshot.bin",
                                                         "snapshot_blob.bin"};

std::string lower_ascii(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return c < 0x80 ? std::tolower(c) : c; });
  return s;
}
}  // namespace

bool chromium_engine_beside(const std::filesystem::path& executable) {
  const auto dir = executable.parent_path();
  std::error_code ec;
  if (dir.empty() || !std::filesystem::is_regular_file(dir / kEngineResources, ec)) return false;
  return std::any_of(kEngineData.begin(), kEngineData.end(),
                     [&](std::string_view f) { return std::filesystem::is_regular_file(dir / f, ec); });
}

bool prefers_type_out_for(const std::optional<std::string>& window_class, const std::optional<std::string>& exe,
                          bool chromium_engine) {
  if (!window_class) return false;
  // X11 windows of Chromium-engine applications carry the application's own class, so there the
  // engine is recognised by its files instead.
  const bool qualifies =
      *window_class == kShellWindowClass || window_class->starts_with("Chrome_WidgetWin") || chromium_engine;
  if (!qualifies) return false;
  const std::string name = lower_ascii(exe.value_or(""));
  return std::find(kKnownBrowsers.begin(), kKnownBrowsers.end(), name) == kKnownBrowsers.end();
}

bool prefers_type_out(const shell::AppHandle& app) {
  const auto [exe, cls] = target_window_info(app);
  const auto pid = app.state().target_pid.get();
  const auto path = pid ? desktop()->executable(*pid) : std::nullopt;
  if (!prefers_type_out_for(cls, exe, path && chromium_engine_beside(*path))) return false;
  log()->info("[Paste] Target class \"{}\" (exe {}) looks like a webview app — delivering via type-out to avoid the "
              "async-clipboard race.",
              cls.value_or(""), lower_ascii(exe.value_or("")));
  return true;
}

Result<PasteReport> type_out_text(const shell::AppHandle& app, const std::string& text) {
  const auto start = std::chrono::steady_clock::now();
  if (text.empty()) return PasteReport{};
  log()->info("[Type-out] Delivering transcription as direct keystrokes (no clipboard)");
  PasteReport report;
  std::tie(report.app, report.class_) = target_window_info(app);

  if (auto title = target_elevation(app)) {
    log()->warn("[Type-out] Target \"{}\" is elevated and we aren't — UIPI blocks injected keys. Leaving text on the "
                "clipboard for manual paste.",
                *title);
    (void)set_clipboard_text(app, text);
    app.emit("paste-elevation-blocked", {{"target_title", *title}});
    report.blocked = true;
    return report;
  }
  if (!restore_target_window(app)) {
    (void)set_clipboard_text(app, text);
    app.emit("paste-target-gone", nullptr);
    report.target_gone = true;
    return report;
  }
  auto d = desktop();
  log()->info("[Paste Diag] (type-out) injecting keystrokes into foreground: {}",
              describe_window(d->windows ? d->windows->foreground() : std::nullopt));
  if (auto r = inject::type_keys(0, text); !r) {
    (void)set_clipboard_text(app, text);
    log()->warn("[Type-out] Injection failed ({}); transcription left on clipboard for manual paste",
                r.error().display());
    return fail(r.error());
  }
  log()->info("[Type-out] Done in {:.2f}ms",
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  return report;
}

}  // namespace paste
