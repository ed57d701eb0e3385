#pragma once
// The seam between the application and its desktop shell: the event loop on the main thread,
// events to every page, main-thread posting, and the facilities the run routine registers.
// The headless shell implements it for tests and display-less runs; the GTK/WebKit shell for desktops.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_error.hpp"
#include "state/app_state.hpp"

namespace runtime {
class Runtime;
}

namespace shell {

class Shell;

// What every command, task and callback holds: the managed state, the shell and the runtime.
// Cheap to copy; everything it points to lives as long as the process.
struct AppHandle {
  state::SharedAppState state_ptr;
  Shell* shell = nullptr;
  runtime::Runtime* runtime = nullptr;

  state::AppState& state() const { return *state_ptr; }
  // Emits a named event with a JSON payload (null for none) to every page; any thread. The
  // payload reaches the pages with its keys in the order it holds them: a record in the order of its
  // fields; a plain nlohmann::json object (built on the spot) converts with its keys ascending.
  void emit(const std::string& event, const nlohmann::ordered_json& payload = nullptr) const;
};

// One command call from a page.
struct CommandCall {
  std::string window_label;
  std::string name;
  nlohmann::json args;  // an object with camelCase keys; their order does not matter
  // Called exactly once, on any thread: the JSON result (keys in the order the page receives them),
  // or the error text.
  std::function<void(std::expected<nlohmann::ordered_json, std::string>)> reply;
};

// The X class (WM_CLASS) of the shell's top-level windows; the desktop entry's StartupWMClass
// names it, so that task bars match the windows to the entry.
inline constexpr const char* kWindowClass = "Sayloom";

// Facility names, in the order the run routine registers them.
inline constexpr const char* kFacilityClipboard = "clipboard";
inline constexpr const char* kFacilityNotifications = "notifications";
inline constexpr const char* kFacilityShellOpen = "shell-open";
inline constexpr const char* kFacilityDialogs = "dialogs";
inline constexpr const char* kFacilityFileAccess = "file-access";
inline constexpr const char* kFacilityOsInfo = "os-info";
inline constexpr const char* kFacilityUpdater = "updater";
inline constexpr const char* kFacilityProcess = "process";
inline constexpr const char* kFacilitySingleInstance = "single-instance";
inline constexpr const char* kFacilityDeepLink = "deep-link";
inline constexpr const char* kFacilityAutostart = "autostart";

using SecondInstanceHandler =
    std::function<void(const AppHandle&, const std::vector<std::string>& args, const std::string& cwd)>;
using InvokeHandler = std::function<void(const AppHandle&, CommandCall call)>;
using MenuHandler = std::function<void(const AppHandle&, const std::string& menu_id)>;
using SetupRoutine = std::function<Result<void>(const AppHandle&)>;

// What the run routine hands to the shell before it runs.
struct ShellBuilder {
  std::vector<std::string> facilities;   // registration order
  std::vector<std::string> autostart_args;
  SecondInstanceHandler on_second_instance;
  state::SharedAppState managed_state;
  InvokeHandler invoke_handler;
  std::vector<MenuHandler> menu_listeners;
  SetupRoutine setup;

  ShellBuilder& facility(std::string name) {
    facilities.push_back(std::move(name));
    return *this;
  }
};

// Compiled application configuration (identity, windows, policy, capability, assets).
struct AppContext;

class Shell {
public:
  virtual ~Shell() = default;

  // Builds the application from the builder and the configuration, runs the event loop on the
  // calling (main) thread and calls the set-up routine once the loop is ready. Returns when the
  // loop ends; an error when the application cannot be built or the set-up routine failed.
  virtual Result<void> run(ShellBuilder builder, std::shared_ptr<const AppContext> context) = 0;

  virtual void emit(const std::string& event, const nlohmann::ordered_json& payload) = 0;
  virtual void post_to_main(std::function<void()> fn) = 0;
  // Ends the process's event loop; the process then exits with this status.
  virtual void exit(int status) = 0;

  // The handle the shell gives to commands and callbacks; valid once run has begun.
  virtual AppHandle handle() = 0;

  // A chosen menu item, handed to every menu listener of the builder on the main thread.
  virtual void deliver_menu_event(const std::string& menu_id) = 0;
};

}  // namespace shell
