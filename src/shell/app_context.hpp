#pragma once
// The compiled application configuration. Built once, on its own thread, before the shell runs.
#include <memory>
#include <string>
#include <vector>

namespace shell {

struct SemVer {
  unsigned major = 0, minor = 0, patch = 0;
  std::string dotted() const { return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch); }
};

struct WindowConfig {
  std::string label;
  std::string url;
  std::string title;
  int width = 0, height = 0, min_width = 0, min_height = 0;
  bool decorations = true, center = false, visible = true, transparent = false, always_on_top = false,
       resizable = true, skip_taskbar = false;
};

struct AppContext {
  std::string identifier;    // "com.sayloom.app"
  std::string product_name;  // "Sayloom"
  SemVer version;
  std::vector<WindowConfig> windows;
  std::string deep_link_scheme;  // "sayloom"
};

}  // namespace shell

namespace config {
// Builds the compiled configuration; runs on the configuration thread.
std::shared_ptr<const shell::AppContext> generate_context();
}
