/*
 * Builds the isolated environment each TestApp-based test runs in: a uniquely named folder under
 * the system temp directory, XDG data and config variables pointed into it, and a runtime,
 * headless shell and fresh AppState wired together. The constructor saves the previous variables
 * and the destructor puts them back after shutting the runtime down, so tests can follow one
 * another in the same process.
 */
#include "support/test_app.hpp"

#include <cstdlib>
#include <fstream>
#include <random>

#include "settings_store/settings_store.hpp"

namespace testing_support {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device rd;
  // Two random numbers joined make a clash between test runs sharing a temp directory unlikely.
  path_ = fs::temp_directory_path() / ("sayloom-test-" + std::to_string(rd()) + std::to_string(rd()));
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Gives the owner full access to the folder itself first, in case a test took it away; the
  // error_code forms keep the destructor from throwing.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

namespace {
void set_env(const char* name, const fs::path& value, std::string& old, bool& had) {
  if (const char* v = std::getenv(name)) {
    old = v;
    had = true;
  }
  ::setenv(name, value.c_str(), 1);
}
void restore_env(const char* name, const std::string& old, bool had) {
  if (had) ::setenv(name, old.c_str(), 1);
  else ::unsetenv(name);
}
}  // namespace

TestApp::TestApp() {
  set_env("XDG_DATA_HOME", tmp_.path() / "local", old_data_home_, had_data_home_);
  set_env("XDG_CONFIG_HOME", tmp_.path() / "roaming", old_config_home_, had_config_home_);
  // Nothing a test starts may reach beyond this machine: a closed loopback port stands in for the
  // backend unless the test points it at its own server.
  ::setenv("SAYLOOM_BACKEND_URL", "http://127.0.0.1:9", 0);
  runtime_ = std::make_unique<runtime::Runtime>(4, 4);
  shell_ = std::make_unique<shell::HeadlessShell>(*runtime_, recorder_.sink(), false);
  state_ = std::make_shared<state::AppState>(std::make_shared<state::AudioBuffer>(),
                                             settings::AppSettings::make_default());
  shell_->manage(state_);
}

TestApp::~TestApp() {
  // Shut down before the variables are restored; the folder goes afterwards, when tmp_, the first
  // member, is destroyed last.
  runtime_->shutdown();
  restore_env("XDG_DATA_HOME", old_data_home_, had_data_home_);
  restore_env("XDG_CONFIG_HOME", old_config_home_, had_config_home_);
}

settings::AppSettings tiny_whisper_settings() {
  auto s = settings::AppSettings::make_default();
  s.use_gpu = false;
  s.asr_engine = AsrEngineKind::Whisper;
  s.selected_model = WhisperModelType::Tiny;
  s.language = "en";
  return s;
}

Result<void> TestApp::load_seeded_settings(const settings::AppSettings& seeded) {
  auto path = settings::settings_path();
  if (!path) return fail(path.error());
  fs::create_directories(path->parent_path());
  // The temporary stream closes at the end of the statement, so the file is complete before
  // load_settings reads it.
  std::ofstream(*path) << settings::AppSettings::serialize(seeded);
  settings::load_settings(handle());
  return {};
}

// "local" and "roaming" match what the constructor gives XDG_DATA_HOME and XDG_CONFIG_HOME.
fs::path TestApp::data_dir() const { return tmp_.path() / "local" / "com.sayloom.app"; }
fs::path TestApp::roaming_dir() const { return tmp_.path() / "roaming" / "com.sayloom.app"; }

}  // namespace testing_support
