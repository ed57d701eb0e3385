/*
 * Starts the application: run sets up logging and the crash hook, builds the shared state, creates
 * the shell through the given factory and assembles its builder, builds the configuration on a
 * dedicated thread, then hands control to the shell's event loop. When the loop returns, any live
 * typing session is stopped before a loop error is turned into an exception.
 * build_context_on_config_thread joins its thread before it reads the result, so the
 * ConfigThreadResult on its stack outlives every access the thread makes.
 */
#include "lib/run.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "crash_reporter/panic_hook.hpp"
#include "lib/setup.hpp"
#include "live/session.hpp"
#include "logging/logger.hpp"
#include "runtime/runtime.hpp"
#include "shell/app_callbacks.hpp"
#include "shell/app_context.hpp"

namespace lib {

namespace {
// Stack size requested for the configuration thread; the error text at thread creation states the
// same 8 MiB.
constexpr std::size_t kConfigStackBytes = 8 * 1024 * 1024;

struct ConfigThreadResult {
  std::shared_ptr<const shell::AppContext> context;
  bool failed = false;
};

// Thread entry: failed is the negation of run_guarded's return, and context stays null when
// generate_context never completed.
void* config_thread_main(void* arg) {
  auto* out = static_cast<ConfigThreadResult*>(arg);
  pthread_setname_np(pthread_self(), "config");
  out->failed = !runtime::run_guarded([out] { out->context = config::generate_context(); }, "generate_context");
  return nullptr;
}
}  // namespace

std::shared_ptr<const shell::AppContext> build_context_on_config_thread() {
  ConfigThreadResult result;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kConfigStackBytes);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, config_thread_main, &result);
  pthread_attr_destroy(&attr);
  // pthread_create returns its error code instead of setting errno, so rc itself goes to strerror.
  if (rc != 0) throw std::runtime_error(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  pthread_join(thread, nullptr);
  // A null context also counts as failure. std::_Exit ends the process with status 101 without
  // running atexit handlers or static destructors, and no exception reaches the caller.
  if (result.failed || !result.context) {
    std::fputs("error: creating the application configuration failed\n", stderr);
    std::fflush(stderr);
    std::_Exit(101);
  }
  return result.context;
}

// The "--silent" autostart argument is the one run_setup looks for to hide the main window at
// launch.
shell::ShellBuilder make_builder(state::SharedAppState state) {
  shell::ShellBuilder b;
  b.facility(shell::kFacilityClipboard)
      .facility(shell::kFacilityNotifications)
      .facility(shell::kFacilityShellOpen)
      .facility(shell::kFacilityDialogs)
      .facility(shell::kFacilityFileAccess)
      .facility(shell::kFacilityOsInfo)
      .facility(shell::kFacilityUpdater)
      .facility(shell::kFacilityProcess)
      .facility(shell::kFacilitySingleInstance)
      .facility(shell::kFacilityDeepLink)
      .facility(shell::kFacilityAutostart);
  b.on_second_instance = shell::on_second_instance;
  b.autostart_args = {"--silent"};
  b.managed_state = std::move(state);
  b.invoke_handler = shell::invoke_handler;
  b.menu_listeners.push_back(shell::handle_menu_event);
  b.setup = setup;
  return b;
}

int run(const ShellFactory& make_shell) {
  logging::init_from_env();
  crash_reporter::install_panic_hook();

  auto audio_buffer = std::make_shared<state::AudioBuffer>();
  auto settings = settings::AppSettings::make_default();
  auto app_state = std::make_shared<state::AppState>(std::move(audio_buffer), std::move(settings));

  // Lives as long as the process; never joined at exit.
  auto* rt = new runtime::Runtime();
  // The shell receives a reference to the runtime, which the heap allocation keeps valid for the
  // whole process.
  std::unique_ptr<shell::Shell> sh = make_shell(*rt);
  shell::ShellBuilder builder = make_builder(app_state);
  auto context = build_context_on_config_thread();

  // The loop's result is checked only after stop_session, so a session is stopped even when the
  // loop failed.
  auto result = sh->run(std::move(builder), context);
  // Quitting mid-dictation: the live session stops typing before the process goes.
  (void)live::session::stop_session(sh->handle());
  if (!result) throw std::runtime_error("error while running the application: " + result.error().display());
  return 0;
}

}  // namespace lib
