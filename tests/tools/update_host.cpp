// A small application for the self-update test: the real GTK shell and updater facility on the
// test page "updater.html", with a version of its own and the feed, key and CA file the test
// hands over in the environment. The page's reports are appended, one JSON line each, to the
// file SAYLOOM_UPDATE_TEST_REPORT.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "runtime/runtime.hpp"
#include "shell/app_context.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "state/app_state.hpp"
#include "support/test_pages.hpp"
#include "updater/installation.hpp"

namespace {
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}
}  // namespace

int main() {
  if (!shell::gtk::init_display()) {
    std::cerr << "no display\n";
    return 2;
  }
  auto in = config::build_inputs();
  in.assets = &testing_support::test_page_tables();
  auto ctx = std::make_shared<shell::AppContext>(*config::generate_context(in));
  ctx->version = {SAYLOOM_HOST_VERSION_MAJOR, SAYLOOM_HOST_VERSION_MINOR, SAYLOOM_HOST_VERSION_PATCH};
  ctx->updater.endpoints = {env("SAYLOOM_UPDATE_TEST_FEED")};
  ctx->updater.public_key = env("SAYLOOM_UPDATE_TEST_KEY");
  ctx->updater.ca_file = env("SAYLOOM_UPDATE_TEST_CA");
  ctx->windows.clear();
  shell::WindowConfig w;
  w.label = "main";
  w.url = "updater.html";
  w.title = "updater";
  w.width = 300;
  w.height = 200;
  ctx->windows.push_back(w);

  const std::string report_path = env("SAYLOOM_UPDATE_TEST_REPORT");
  auto* rt = new runtime::Runtime();  // lives until the process ends or is replaced
  shell::gtk::GtkShell sh(*rt);
  shell::ShellBuilder b;
  b.managed_state = std::make_shared<state::AppState>(std::make_shared<state::AudioBuffer>(),
                                                      settings::AppSettings::make_default());
  b.invoke_handler = [&](const shell::AppHandle&, shell::CommandCall call) {
    if (call.name == "test_report") {
      nlohmann::json line = call.args;
      line["pid"] = ::getpid();
      std::ofstream(report_path, std::ios::app) << line.dump() << "\n";
      call.reply(nlohmann::json(nullptr));
    } else if (call.name == "test_params") {
      call.reply(nlohmann::json{{"args", updater::current_arguments()}});
    } else if (call.name == "test_done") {
      call.reply(nlohmann::json(nullptr));
      sh.exit(0);
    } else {
      call.reply(std::unexpected("unknown command " + call.name));
    }
  };
  auto r = sh.run(std::move(b), ctx);
  if (!r) {
    std::cerr << r.error().display() << "\n";
    return 1;
  }
  return sh.exit_status();
}
