#pragma once
// The compiled application configuration. Built once, on its own thread, before the shell runs;
// read-only afterwards.
#include <memory>
#include <string>
#include <vector>

#include "shell/asset_set.hpp"
#include "shell/capability.hpp"
#include "shell/content_policy.hpp"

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
       resizable = true, skip_taskbar = false, maximizable = true, minimizable = true, closable = true,
       focus = true, shadow = true, fullscreen = false, maximized = false;
};

// The update facility: the feed's endpoint templates and the key that verifies every package.
struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string public_key;  // Base64 of the two-line minisign public-key file
  std::string ca_file;     // tests only: the CA that signs the loopback feed's certificate
};

struct PackageInfo {
  std::string name, version, authors, description, package_name;
};

struct AppContext {
  std::string identifier;    // "com.sayloom.app"
  std::string product_name;  // "Sayloom"
  SemVer version;
  PackageInfo package;
  std::string shell_version;  // the desktop shell's own version
  std::vector<WindowConfig> windows;
  std::string deep_link_scheme;  // "sayloom"
  UpdaterSettings updater;
  WebOrigins origins;
  std::string content_security_policy;  // as configured; extended per page load
  std::string dev_url;                   // build only: the development server
  std::string frontend_dist;             // build only: the built pages folder
  std::vector<std::string> icons;        // packaging icons
  Capability capability;
  std::shared_ptr<const AssetSet> assets;
};

}  // namespace shell

namespace config {

// What the configuration takes from the build: the web origins and the asset tables.
struct ContextInputs {
  shell::WebOrigins origins;
  const shell::AssetTables* assets = nullptr;
};
// The build's own origins (CMake cache settings) and the embedded asset set.
ContextInputs build_inputs();

// Builds the compiled configuration; runs on the configuration thread.
std::shared_ptr<const shell::AppContext> generate_context();
std::shared_ptr<const shell::AppContext> generate_context(const ContextInputs& inputs);

}  // namespace config
