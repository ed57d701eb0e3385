/*
 * Turns login autostart on and off by writing or deleting a desktop entry in the autostart folder
 * under the user's configuration root. The entry's Exec line holds the executable and its
 * arguments, each quoted by exec_quoted. is_enabled only checks that the file exists; it does not
 * read the file.
 */
#include <cstdlib>
#include <fstream>
#include <memory>

#include "platform/app_dirs.hpp"
#include "platform/autostart.hpp"

namespace platform {

namespace fs = std::filesystem;

namespace {

// Desktop-entry Exec quoting: the argument in double quotes, with ", `, $ and \ escaped; "%" doubled.
std::string exec_quoted(const std::string& arg) {
  // Examples: 50% becomes "50%%", a"b becomes "a\\"b", one backslash becomes four, and line breaks
  // are dropped.
  std::string out = "\"";
  for (char c : arg) {
    if (c == '\\') {
      out += "\\\\\\\\";  // the string escape, then the quoting escape
      continue;
    }
    if (c == '"' || c == '`' || c == '$') out += "\\\\";
    if (c == '%') out += '%';
    if (c == '\n' || c == '\r') continue;
    out += c;
  }
  return out + "\"";
}

class XdgAutostart : public Autostart {
public:
  XdgAutostart(fs::path exe, std::vector<std::string> args) : exe_(std::move(exe)), args_(std::move(args)) {}

  Result<void> enable() override {
    auto path = entry_path();
    if (!path) return fail(AppError::io("no configuration folder"));
    std::error_code ec;
    fs::create_directories(path->parent_path(), ec);
    if (ec) return fail(AppError::io(ec));
    // Truncating replaces any earlier entry, so the newest executable path and arguments win.
    std::ofstream out(*path, std::ios::trunc);
    out << autostart_entry_text(exe_, args_);
    if (!out) return fail(AppError::io("could not write " + path->string()));
    return {};
  }
  Result<void> disable() override {
    auto path = entry_path();
    // Without a configuration root there is no entry that could exist, so disabling counts as
    // done. Removing a file that is absent also reports no error.
    if (!path) return {};
    std::error_code ec;
    fs::remove(*path, ec);
    if (ec) return fail(AppError::io(ec));
    return {};
  }
  bool is_enabled() override {
    auto path = entry_path();
    std::error_code ec;
    // An error while checking for the file counts as not enabled.
    return path && fs::exists(*path, ec);
  }

private:
  static std::optional<fs::path> entry_path() {
    auto root = roaming_data_root();
    if (!root) return std::nullopt;
    return *root / "autostart" / "sayloom.desktop";
  }
  fs::path exe_;
  std::vector<std::string> args_;
};

}  // namespace

std::string autostart_entry_text(const fs::path& executable, const std::vector<std::string>& args) {
  std::string exec = exec_quoted(executable.string());
  for (const auto& a : args) exec += " " + exec_quoted(a);
  return "[Desktop Entry]\nType=Application\nName=Sayloom\nExec=" + exec + "\nX-GNOME-Autostart-enabled=true\n";
}

std::unique_ptr<Autostart> make_xdg_autostart(fs::path executable, std::vector<std::string> args) {
  return std::make_unique<XdgAutostart>(std::move(executable), std::move(args));
}

}  // namespace platform
