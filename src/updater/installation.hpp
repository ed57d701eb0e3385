#pragma once
// The installed folder (the executable and its resource folder "onnxruntime/") and its
// replacement by an update package: a gzip tarball of that folder, unpacked into a sibling
// folder, checked for its shape, then swapped in with one rename, so that a failure at any step
// leaves the running installation as it was. Restart runs the executable at the same place
// with the same arguments, which after a swap is the new one.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "updater/feed.hpp"

namespace updater {

struct Installation {
  std::filesystem::path dir;  // the folder that holds the executable
  std::string executable_name;
  std::filesystem::path executable() const { return dir / executable_name; }

  // Where this process was started from; read once, before any update can move it.
  static const Installation& current();
};

// Test seams of the installation: called with the unpacked folder right before the swap.
struct InstallHooks {
  std::function<Outcome<void>(const std::filesystem::path& unpacked)> before_swap;
};

// Why an entry of a package may not be unpacked, or empty when it may: absolute paths, "..",
// links whose target is absolute or climbs, hard links and special files are refused.
std::string refused_entry(std::string_view path, char type, std::string_view link_target);

// Whether a name beside the installation is one of its staging folders (".sayloom.update-"
// and the six letters or digits mkdtemp chose).
bool is_staging_name(std::string_view name, std::string_view installation_name);

// Unpacks the verified package beside the installation and swaps it in, after removing the
// staging folders that interrupted installations left. Never throws: every failure is a refusal.
Outcome<void> install_package(const std::filesystem::path& package, const Installation& target,
                              const InstallHooks& hooks = {});

// Replaces this process by the installation's executable with these arguments (argv[0] excluded).
// Returns only when that fails.
Outcome<void> restart(const Installation& target, const std::vector<std::string>& args);
// This process's arguments, argv[0] excluded.
std::vector<std::string> current_arguments();

}  // namespace updater
