#pragma once
// A headless application for tests: a temporary data folder (XDG_DATA_HOME and XDG_CONFIG_HOME
// point into it), a fresh AppState, a runtime, and a recorder of every emitted event.
#include <filesystem>
#include <memory>

#include "runtime/runtime.hpp"
#include "shell/headless_shell.hpp"
#include "state/app_state.hpp"
#include "support/event_recorder.hpp"

namespace testing_support {

// The defaults with a dictation on the generated tiny Whisper model: CPU only, English.
settings::AppSettings tiny_whisper_settings();

class TempDir {
public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

class TestApp {
public:
  TestApp();
  ~TestApp();

  shell::AppHandle handle() { return shell_->handle(); }
  state::AppState& state() { return *state_; }
  EventRecorder& events() { return recorder_; }
  runtime::Runtime& rt() { return *runtime_; }
  shell::HeadlessShell& shell() { return *shell_; }
  // The local data folder ("com.sayloom.app" under the temporary XDG_DATA_HOME).
  std::filesystem::path data_dir() const;
  std::filesystem::path roaming_dir() const;
  const std::filesystem::path& root() const { return tmp_.path(); }
  // Writes the record as the settings file and loads it as the application does at start-up.
  Result<void> load_seeded_settings(const settings::AppSettings& seeded);

private:
  TempDir tmp_;
  std::string old_data_home_, old_config_home_;
  bool had_data_home_ = false, had_config_home_ = false;
  EventRecorder recorder_;
  std::unique_ptr<runtime::Runtime> runtime_;
  std::unique_ptr<shell::HeadlessShell> shell_;
  state::SharedAppState state_;
};

}  // namespace testing_support
