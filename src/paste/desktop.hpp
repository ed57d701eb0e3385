#pragma once
// The desktop facilities delivery uses: window queries, the clipboard, synthetic keys and process
// facts. The real ones talk to X11; tests install fakes.
#include <functional>
#include <memory>

#include "platform/clipboard.hpp"
#include "platform/desktop_windows.hpp"
#include "platform/key_injector.hpp"
#include "platform/process_info.hpp"

namespace paste {

struct Desktop {
  std::shared_ptr<platform::DesktopWindows> windows;
  std::shared_ptr<platform::Clipboard> clipboard;
  std::shared_ptr<platform::KeyInjector> keys;
  std::function<std::optional<std::filesystem::path>(std::uint32_t)> executable = platform::process_executable;
  std::function<std::optional<std::uint64_t>(std::uint32_t)> start_time = platform::process_start_time;
  std::function<platform::Elevation(std::uint32_t)> elevation = platform::process_elevation;
  std::function<platform::Elevation()> self_elevation = platform::self_elevation;
};

// The process-wide desktop: the X11 one unless a test installed another.
std::shared_ptr<const Desktop> desktop();
void set_desktop(Desktop d);

}  // namespace paste
