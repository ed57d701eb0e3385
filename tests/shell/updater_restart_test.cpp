/*
 * Drives the updater end to end against a local HTTPS feed: two stripped builds of the host are
 * made, one installed as 0.6.9 and one packed as the 0.7.0 tarball, and a signature is made for
 * the genuine package. The installed copy is run twice with the same arguments and environment,
 * and each run writes JSON lines to a report file that the test reads back. The first run is
 * offered a one-byte-altered package and must leave the installation untouched. The second run is
 * offered the genuine package and must install it and restart into it. A mutex guards the offered
 * file name, which the server thread reads and the test thread changes between runs.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "shell_harness.hpp"
#include "support/local_server.hpp"
#include "support/signing_tools.hpp"
#include "support/test_app.hpp"

// Needed so the child gets the test's own environment after the test-specific entries.
extern char** environ;

namespace fs = std::filesystem;
using nlohmann::json;
using namespace testing_support;

namespace {

// Runs the installed application until it ends (a restart keeps its process id); its status.
int run_until_exit(const fs::path& exe, const std::vector<std::string>& args, const std::vector<std::string>& extra_env,
                   const fs::path& log) {
  std::vector<std::string> all = {exe.string()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The extra entries are placed ahead of the inherited ones.
  std::vector<std::string> env_text(extra_env);
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard error goes to the log; both runs append to the same file, so the second
  // run's output follows the first's.
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // A failed spawn returns -1, the same value as an abnormal end below.
  if (rc != 0) return -1;
  // Polls every 50 ms for at most 120 s; on time-out the child is killed and reaped, and -2 tells
  // this case apart.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A child ended by a signal also yields -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<json> report_lines(const fs::path& p) {
  // Each non-empty line is one JSON object; a malformed line makes json::parse throw.
  std::vector<json> out;
  std::istringstream in(read_text(p));
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(json::parse(line));
  return out;
}

// Without debug information, so that the package stays small.
fs::path stripped_copy(const fs::path& from, const fs::path& to) {
  fs::create_directories(to.parent_path());
  // EXPECT rather than ASSERT, so a failed strip is reported but the copy's path is still
  // returned.
  EXPECT_EQ(run_program({"strip", "-o", to.string(), from.string()}), 0) << from;
  // Gives owner read, write and execute plus group read and execute, so the copy can be run.
  fs::permissions(to, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  return to;
}

}  // namespace

// The updater facility as the update page drives it through the bridge, in an installed copy of
// a real shell application: a tampered package is downloaded and refused and the installation
// stays as it was; a valid one is installed, the process restarts into it with the same
// arguments, and the new version answers the version query.
TEST(UpdaterRestart, TamperedPackageIsRefusedAndAValidOneRestartsIntoIt) {
  SAYLOOM_REQUIRE_DISPLAY();
  TempDir tmp;
  // Key pair whose public half is handed to the app and whose secret half signs the package below.
  const auto keys = make_minisign_keys(tmp.path() / "keys");
  // Certificate for the loopback server; the app is told to trust it through
  // SAYLOOM_UPDATE_TEST_CA.
  const auto tls = make_loopback_certificate(tmp.path() / "tls");

  const fs::path install = tmp.path() / "opt" / "sayloom";
  const fs::path old_exe = stripped_copy(SAYLOOM_UPDATE_HOST, install / "sayloom");
  fs::create_directories(install / "onnxruntime");
  write_text(install / "onnxruntime" / "libonnxruntime.so.1", "old runtime");
  // Kept to show, after the refused install, that the executable is byte-for-byte unchanged.
  const std::string old_bytes = read_text(old_exe);

  const fs::path next = tmp.path() / "next";
  stripped_copy(SAYLOOM_UPDATE_HOST_NEXT, next / "sayloom");
  fs::create_directories(next / "onnxruntime");
  write_text(next / "onnxruntime" / "libonnxruntime.so.1", "new runtime");
  const fs::path package = tmp.path() / "sayloom-0.7.0.tar.gz";
  // Packed from inside the folder, so the archive's root holds the executable and the onnxruntime
  // folder directly.
  ASSERT_EQ(run_program({"tar", "-czf", package.string(), "-C", next.string(), "."}), 0);
  const std::string package_bytes = read_text(package);
  std::string tampered = package_bytes;
  // Flips bit 0x20 of the byte at a third of the length; for a 3000-byte package that is byte
  // 1000. The archive's size stays the same.
  tampered[tampered.size() / 3] = static_cast<char>(tampered[tampered.size() / 3] ^ 0x20);
  // Signed over the genuine bytes, and served with both packages, so only the content check can
  // reject the altered one.
  const std::string signature = base64_encode(minisign_sign(keys, package, "version:0.7.0"));

  LocalServer server(tls.certificate, tls.key);
  std::mutex mutex;
  std::string offered_file = "tampered.tar.gz";
  // Route for the running version: it offers the newer version and points at whichever package
  // offered_file names at request time.
  server.server().Get("/api/updates/linux-x86_64/0.6.9", [&](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex);
    res.set_content(json{{"version", "0.7.0"},
                         {"pub_date", "2026-12-01T10:00:00Z"},
                         {"notes", "Faster."},
                         {"platforms",
                          {{"linux-x86_64",
                            {{"url", server.base_url() + "/pkg/" + offered_file}, {"signature", signature}}}}}}
                        .dump(),
                    "application/json");
  });
  // 204 for the new version means no update is offered; after the restart this shows up as a null
  // check value.
  server.server().Get("/api/updates/linux-x86_64/0.7.0",
                      [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  server.server().Get("/pkg/sayloom-0.7.0.tar.gz", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(package_bytes, "application/octet-stream");
  });
  server.server().Get("/pkg/tampered.tar.gz", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(tampered, "application/octet-stream");
  });
  server.start();

  // An argument with a space checks that arguments come through the restart unsplit.
  const std::vector<std::string> args = {"--silent", "--note=two words"};
  auto env_for = [&](const fs::path& report) {
    // The feed template's placeholders are filled by the app; the routes above only match if they
    // expand to the platform and the running version.
    return std::vector<std::string>{
        "SAYLOOM_UPDATE_TEST_FEED=" + server.base_url() + "/api/updates/{{target}}-{{arch}}/{{current_version}}",
        "SAYLOOM_UPDATE_TEST_KEY=" + keys.public_key_base64(), "SAYLOOM_UPDATE_TEST_CA=" + tls.certificate.string(),
        "SAYLOOM_UPDATE_TEST_REPORT=" + report.string(), "XDG_DATA_HOME=" + (tmp.path() / "data").string()};
  };
  const fs::path log = tmp.path() / "host.log";

  // The tampered package: downloaded, refused, nothing installed, no restart.
  const fs::path first = tmp.path() / "first.jsonl";
  // Exit status 0 means the app ended on its own, not by time-out or signal.
  ASSERT_EQ(run_until_exit(old_exe, args, env_for(first), log), 0) << read_text(log);
  auto lines = report_lines(first);
  // Three lines: the start with its version, the check result and the install result.
  ASSERT_EQ(lines.size(), 3u) << read_text(first) << read_text(log);
  EXPECT_EQ(lines[0]["version"], "0.6.9");
  EXPECT_EQ(lines[1]["check"]["value"]["version"], "0.7.0");
  EXPECT_EQ(lines[1]["check"]["value"]["currentVersion"], "0.6.9");
  // The refusal comes back as an error value, not as a crash or a non-zero exit.
  EXPECT_EQ(lines[2]["installed"],
            json({{"error", "the update's signature could not be verified: the signature does not match the "
                            "downloaded bytes"}}));
  EXPECT_EQ(read_text(old_exe), old_bytes);
  EXPECT_EQ(read_text(install / "onnxruntime" / "libonnxruntime.so.1"), "old runtime");

  // The valid package: installed, then the same process restarts into the new version.
  {
    std::lock_guard lock(mutex);
    // Under the lock, because the server thread reads offered_file on each feed request.
    offered_file = "sayloom-0.7.0.tar.gz";
  }
  const fs::path second = tmp.path() / "second.jsonl";
  ASSERT_EQ(run_until_exit(old_exe, args, env_for(second), log), 0) << read_text(log);
  lines = report_lines(second);
  // Five lines: start, check and install in the old version, then start and check again in the new
  // one.
  ASSERT_EQ(lines.size(), 5u) << read_text(second) << read_text(log);
  EXPECT_EQ(lines[0]["step"], "started");
  EXPECT_EQ(lines[0]["version"], "0.6.9");
  EXPECT_EQ(lines[2]["step"], "installed");
  EXPECT_FALSE(lines[2]["installed"].contains("error")) << lines[2].dump();
  const auto& events = lines[2]["events"];
  ASSERT_GE(events.size(), 3u) << events.dump();
  // contentLength must equal the package size, e.g. a 40000-byte tarball reports 40000.
  EXPECT_EQ(events.front(), json({{"event", "Started"}, {"data", {{"contentLength", package_bytes.size()}}}}));
  EXPECT_EQ(events.back(), json({{"event", "Finished"}}));
  // Every event between the first and the last must be Progress, and their chunk lengths must add
  // up to the whole package.
  std::size_t received = 0;
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i]["event"], "Progress");
    received += events[i]["data"]["chunkLength"].get<std::size_t>();
  }
  EXPECT_EQ(received, package_bytes.size());
  // After the restart: the new executable, the same process and arguments, the new version.
  EXPECT_EQ(lines[3]["step"], "started");
  EXPECT_EQ(lines[3]["version"], "0.7.0");
  EXPECT_EQ(lines[3]["args"], json(args));
  // Same process id: the restart replaced the program in place instead of starting a new process.
  EXPECT_EQ(lines[3]["pid"], lines[0]["pid"]);
  EXPECT_EQ(lines[4]["check"], json({{"value", nullptr}}));
  EXPECT_EQ(read_text(install / "onnxruntime" / "libonnxruntime.so.1"), "new runtime");
  EXPECT_EQ(read_text(install / "sayloom"), read_text(next / "sayloom"));
  std::vector<std::string> beside;
  // Only the install folder may remain in its parent, so no backup or temporary copy is left
  // beside it.
  for (const auto& e : fs::directory_iterator(install.parent_path())) beside.push_back(e.path().filename().string());
  EXPECT_EQ(beside, std::vector<std::string>{"sayloom"});

  // Every check carried the page's beta header.
  for (const auto& r : server.requests()) {
    // Only the feed requests are checked; the package downloads are skipped.
    if (!r.path.starts_with("/api/updates/")) continue;
    EXPECT_EQ(r.header("X-SL-Channel"), "beta") << r.path;
  }
}
