#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>

#include <nlohmann/json.hpp>

#include "shell/app_context.hpp"
#include "shell/updater_facility.hpp"
#include "support/local_server.hpp"
#include "support/signing_tools.hpp"
#include "support/test_app.hpp"
#include "support/test_installation.hpp"
#include "updater/installation.hpp"
#include "updater/minisign.hpp"
#include "updater/updater.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace testing_support;

namespace {


// An https feed and download server on 127.0.0.1 with a certificate made here, one signed
// package, and the update configuration that trusts that certificate.
struct UpdateServer {
  // Members are built in declaration order, so tmp must come before keys, tls and package, which
  // all use its path, and tls must come before server.
  TempDir tmp;
  MinisignKeys keys = make_minisign_keys(tmp.path() / "keys");
  TlsFiles tls = make_loopback_certificate(tmp.path() / "tls");
  LocalServer server{tls.certificate, tls.key};
  fs::path package = tmp.path() / "sayloom-0.7.0.tar.gz";
  std::string package_bytes;
  // Guards feed_status, feed_body and files, which the server's handler threads read while the
  // test changes them.
  std::mutex mutex;
  int feed_status = 200;
  std::string feed_body;
  std::map<std::string, std::string> files;  // download path → bytes

  UpdateServer() {
    // The package holds a launcher script that reports the new version and a new runtime library,
    // so a test can tell an install from a refusal by running the executable and reading the
    // library.
    EXPECT_TRUE(write_package(package, json::array({package_file("sayloom", version_script("new", "0.7.0")),
                                                    package_entry("onnxruntime", "dir"),
                                                    package_file("onnxruntime/libonnxruntime.so.1", "new runtime",
                                                                 0644)})));
    package_bytes = read_text(package);
    server.server().Get("/api/updates/linux-x86_64/0.6.9", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      res.status = feed_status;
      // A 204 answer carries no body, and attempt reads it as no update.
      if (feed_status != 204) res.set_content(feed_body, "application/json");
    });
    server.server().Get(R"(/pkg/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      // matches[1] is the part of the path after /pkg/, looked up as the file name; an unknown
      // name gets a 404.
      auto it = files.find(req.matches[1]);
      if (it == files.end()) {
        res.status = 404;
        return;
      }
      res.set_content(it->second, "application/octet-stream");
    });
    server.start();
  }

  updater::Config config() const {
    updater::Config c;
    // The placeholders must expand to the registered feed path: target and arch become
    // linux-x86_64, and current_version becomes 0.6.9.
    c.endpoints = {server.base_url() + "/api/updates/{{target}}-{{arch}}/{{current_version}}"};
    c.public_key = keys.public_key_base64();
    c.ca_file = tls.certificate.string();
    c.current_version = "0.6.9";
    c.user_agent = "sayloom-updater/1.0.0";
    return c;
  }

  void answer(int status, std::string body) {
    std::lock_guard lock(mutex);
    feed_status = status;
    feed_body = std::move(body);
  }
};

// Records what a download reports through its three callbacks: how often it started and with which
// announced length, the sum of the chunk sizes, and how often it finished.
struct Events {
  std::optional<std::uint64_t> content_length;
  int started = 0, finished = 0;
  std::size_t bytes = 0;
  updater::DownloadEvents sink() {
    // The braces fill the sink's callbacks in order: start, each chunk, finish.
    return {[this](std::optional<std::uint64_t> n) {
              ++started;
              content_length = n;
            },
            [this](std::size_t n) { bytes += n; }, [this] { ++finished; }};
  }
};

// Check, download and install as the update bar runs them: the outcome as one line.
std::string attempt(const UpdateServer& s, const updater::Installation& target, Events& events) {
  // Each failure is prefixed with its stage, so a row's expected outcome also names the step that
  // refused.
  const auto config = s.config();
  auto found = updater::check(config, {{"X-SL-Channel", "beta"}});
  if (!found) return "check: " + found.error();
  if (!*found) return "no update";
  auto pkg = updater::download(config, **found, events.sink());
  if (!pkg) return "download: " + pkg.error();
  auto ok = updater::install_package(pkg->file(), target);
  if (!ok) return "install: " + ok.error();
  return "installed";
}

}  // namespace

// Every variant of the feed against one signed package: only the valid ones install, each
// refusal carries its own text, and a refused package leaves the installation as it was and
// nothing of the download behind.
TEST(UpdaterHttps, FeedVariantsAgainstOneSignedPackage) {
  // Points TMPDIR here, and after every row the test checks this directory for files with the
  // download prefix.
  UpdateServer s;
  const fs::path tmpdir = s.tmp.path() / "tmpdir";
  fs::create_directories(tmpdir);
  ::setenv("TMPDIR", tmpdir.c_str(), 1);

  // A second key pair, for a signature the update key did not make.
  const MinisignKeys other = make_minisign_keys(s.tmp.path() / "other-keys");
  // Four signatures over the same package: the default form, the legacy form over the raw bytes
  // (the true flag), one made with the other key, and one whose trusted comment names an older
  // version.
  const std::string prehashed = minisign_sign(s.keys, s.package, "version:0.7.0");
  const std::string legacy = minisign_sign(s.keys, s.package, "version:0.7.0", true);
  const std::string other_key = minisign_sign(other, s.package, "version:0.7.0");
  const std::string old_version = minisign_sign(s.keys, s.package, "version:0.6.5");
  // The comment still names the offered version, but the global signature no longer covers it.
  const std::string bad_global = replace_line(prehashed, 2, "trusted comment: version:0.7.0\tfile:other");
  std::string flipped = s.package_bytes;
  // Flips the lowest bit of the middle byte (byte 500 of a 1000-byte package, for example), so the
  // file still downloads but no longer matches its signature.
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x01);
  s.files = {{"sayloom-0.7.0.tar.gz", s.package_bytes}, {"flipped.tar.gz", flipped}};

  const std::string base = s.server.base_url() + "/pkg/";
  // The expected wrong-key text gives the other key's id and then the update key's id, both read
  // back from the parsed signatures.
  const std::string key_ids = minisign::key_id_text(minisign::parse_signature(other_key)->key_id) +
                              ", not with the update key " +
                              minisign::key_id_text(minisign::parse_signature(prehashed)->key_id);
  // Builds a feed answer in the per-platform form; keys in extra replace top-level fields, as the
  // bad pub_date row does.
  auto feed = [&](const std::string& version, const std::string& file, const std::string& sig, json extra = {}) {
    json entry = {{"url", base + file}, {"signature", base64_encode(sig)}};
    json body = {{"version", version}, {"notes", "Faster."}, {"pub_date", "2026-12-01T10:00:00Z"},
                 {"platforms", {{"linux-x86_64", entry}}}};
    for (auto& [k, v] : extra.items()) body[k] = v;
    return body.dump();
  };
  const std::string refused = "the update's signature could not be verified: ";
  struct Row {
    const char* name;
    int status;
    std::string body;
    std::string outcome;
  };
  // Only the three valid signatures install. Rows refused at the check stage return before any
  // download, so the http address on port 1 is never contacted.
  const std::vector<Row> rows = {
      {"valid, prehashed", 200, feed("0.7.0", "sayloom-0.7.0.tar.gz", prehashed), "installed"},
      {"valid, over the bytes", 200, feed("0.7.0", "sayloom-0.7.0.tar.gz", legacy), "installed"},
      {"valid, flat form", 200,
       json{{"version", "0.7.0"}, {"url", base + "sayloom-0.7.0.tar.gz"}, {"signature", base64_encode(prehashed)}}.dump(),
       "installed"},
      {"flipped byte in the package", 200, feed("0.7.0", "flipped.tar.gz", prehashed),
       "download: " + refused + "the signature does not match the downloaded bytes"},
      {"wrong key id", 200, feed("0.7.0", "sayloom-0.7.0.tar.gz", other_key),
       "download: " + refused + "the signature was made with the key " + key_ids},
      {"bad global signature", 200, feed("0.7.0", "sayloom-0.7.0.tar.gz", bad_global),
       "download: " + refused + "the trusted comment's signature does not verify"},
      {"old package offered as new", 200, feed("0.7.0", "sayloom-0.7.0.tar.gz", old_version),
       "download: " + refused + "the package is signed as version 0.6.5, but the feed offers 0.7.0"},
      {"missing url", 200,
       json{{"version", "0.7.0"}, {"platforms", {{"linux-x86_64", {{"signature", base64_encode(prehashed)}}}}}}.dump(),
       "check: the `url` field was not set on the updater response"},
      {"missing signature", 200,
       json{{"version", "0.7.0"}, {"platforms", {{"linux-x86_64", {{"url", base + "sayloom-0.7.0.tar.gz"}}}}}}.dump(),
       "check: the `signature` field was not set on the updater response"},
      {"bad pub_date", 200, feed("0.7.0", "sayloom-0.7.0.tar.gz", prehashed, {{"pub_date", "2026-12-01"}}),
       "check: invalid value for `pub_date`: 2026-12-01"},
      {"older version", 200, feed("0.6.5", "sayloom-0.7.0.tar.gz", old_version), "no update"},
      {"equal version", 200, feed("0.6.9", "sayloom-0.7.0.tar.gz", prehashed), "no update"},
      {"http download url", 200,
       json{{"version", "0.7.0"}, {"url", "http://127.0.0.1:1/pkg/sayloom-0.7.0.tar.gz"},
            {"signature", base64_encode(prehashed)}}.dump(),
       "check: the update's download address must use https: http://127.0.0.1:1/pkg/sayloom-0.7.0.tar.gz"},
      {"no update (204)", 204, "", "no update"},
      {"server error", 500, "oops", "check: update endpoint did not respond with a successful status code"},
      {"package missing", 200, feed("0.7.0", "gone.tar.gz", prehashed),
       "download: Download request failed with status: 404 Not Found"},
  };
  for (const auto& row : rows) {
    // Each row gets a fresh installation, so one row's install cannot change what the next row
    // finds.
    TempDir root;
    TestInstallation inst(root.path());
    // Set before attempt, because the feed handler reads these values when the request arrives.
    s.answer(row.status, row.body);
    Events events;
    EXPECT_EQ(attempt(s, inst.target(), events), row.outcome) << row.name;
    const bool installed = row.outcome == "installed";
    // A refusal must leave both the old executable and the old runtime library in place.
    EXPECT_EQ(inst.run_executable(), installed ? "new 0.7.0\n" : "old 0.6.9\n") << row.name;
    EXPECT_EQ(inst.runtime_library(), installed ? "new runtime" : "old runtime") << row.name;
    // The installation's parent directory must hold nothing else, so no staging or backup entry
    // survives either outcome.
    EXPECT_EQ(inst.parent_entries(), std::vector<std::string>{"sayloom"}) << row.name;
    for (const auto& e : fs::directory_iterator(tmpdir))
      EXPECT_FALSE(e.path().filename().string().starts_with("sayloom-update-")) << row.name << ": " << e.path();
    // Progress is checked only for installs: one start announcing the package size, chunks that
    // add up to that size, and one finish.
    if (installed) {
      EXPECT_EQ(events.started, 1) << row.name;
      EXPECT_EQ(events.content_length, s.package_bytes.size()) << row.name;
      EXPECT_EQ(events.bytes, s.package_bytes.size()) << row.name;
      EXPECT_EQ(events.finished, 1) << row.name;
    }
  }
  ::unsetenv("TMPDIR");

  // Every check asked with the page's headers and the updater's own user agent.
  const auto requests = s.server.requests();
  ASSERT_FALSE(requests.empty());
  // Requests for /pkg/ downloads are skipped; only feed requests are checked for the header that
  // attempt passes and for the configured user agent.
  for (const auto& r : requests) {
    if (!r.path.starts_with("/api/updates/")) continue;
    EXPECT_EQ(r.header("X-SL-Channel"), "beta");
    EXPECT_EQ(r.header("User-Agent"), "sayloom-updater/1.0.0");
  }
}

// The feed and the package are fetched over https only: a plain-http endpoint is refused before
// any request, and a package address that redirects to http is not followed.
TEST(UpdaterHttps, PlainHttpIsNeverUsed) {
  UpdateServer s;
  LocalServer plain;
  // The plain server answers any path, and it lives for the whole test, so any request sent to it
  // would be recorded.
  plain.server().Get("/.*", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "text/plain"); });
  plain.start();
  auto config = s.config();
  config.endpoints = {plain.base_url() + "/api/updates/{{target}}-{{arch}}/{{current_version}}"};
  // The http endpoint is refused after the placeholders are expanded (the error shows the expanded
  // address) and before any connection is made.
  auto found = updater::check(config, {});
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), "the update endpoint must use https: " + plain.base_url() + "/api/updates/linux-x86_64/0.6.9");
  EXPECT_TRUE(plain.requests().empty());

  // An https address that redirects to the plain server, to test whether download follows the
  // redirect.
  s.server.server().Get("/redirect", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(plain.base_url() + "/pkg/sayloom-0.7.0.tar.gz");
  });
  // A release built by hand, skipping check, with a signature that would verify if the package
  // bytes arrived.
  updater::Release release;
  release.version = *updater::Version::parse("0.7.0");
  release.url = s.server.base_url() + "/redirect";
  release.signature = base64_encode(minisign_sign(s.keys, s.package, "version:0.7.0"));
  auto pkg = updater::download(s.config(), release, {});
  ASSERT_FALSE(pkg);
  // The refusal comes back as the HTTP client's send error, and the plain server still receives
  // nothing.
  EXPECT_NE(pkg.error().find("error sending request for url"), std::string::npos) << pkg.error();
  EXPECT_TRUE(plain.requests().empty());
}

namespace {

// One facility call as a page makes it; the answer, and the messages of its channel.
struct FacilityOutcome {
  shell::FacilityAnswer answer;
  std::vector<json> messages;
};

FacilityOutcome call_facility(const shell::FacilityRouter& router, const shell::Capability& cap, const char* operation,
                              json args) {
  // The messages and their lock are shared pointers captured by copy, so they stay alive as long
  // as any copy of the channel callback does.
  auto messages = std::make_shared<std::vector<json>>();
  auto mutex = std::make_shared<std::mutex>();
  // The restart operation goes to the process facility; every other operation goes to updater.
  shell::FacilityCall c{"main", true, operation == std::string("restart") ? "process" : "updater", operation,
                        std::move(args), [messages, mutex](const json& m) {
                          std::lock_guard lock(*mutex);
                          messages->push_back(m);
                        }};
  std::promise<shell::FacilityAnswer> done;
  // The router answers through the callback, and the promise carries that answer back to this
  // thread.
  router.call(cap, c, [&done](shell::FacilityAnswer a) { done.set_value(std::move(a)); });
  auto fut = done.get_future();
  // After 30 seconds without an answer the call reports "no answer" with no messages, so a stuck
  // operation fails the test instead of hanging it.
  if (fut.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return {std::unexpected("no answer"), {}};
  // Taken before copying, because the channel callback may still be appending.
  std::lock_guard lock(*mutex);
  return {fut.get(), *messages};
}

}  // namespace

// The facility's operations in the order the settings page uses them: check, download, then
// install; an install before the download, an unknown update and malformed arguments are refused.
TEST(UpdaterHttps, FacilityChecksDownloadsThenInstalls) {
  UpdateServer s;
  TestApp app;
  TestInstallation inst(app.root());
  s.files = {{"sayloom-0.7.0.tar.gz", s.package_bytes}};
  s.answer(200, json{{"version", "0.7.0"},
                     {"notes", "Faster."},
                     {"pub_date", "2026-12-01T10:00:00Z"},
                     {"url", s.server.base_url() + "/pkg/sayloom-0.7.0.tar.gz"},
                     {"signature", base64_encode(minisign_sign(s.keys, s.package, "version:0.7.0"))}}
                    .dump());
  auto ctx = std::make_shared<shell::AppContext>(*config::generate_context());
  const auto conf = s.config();
  // The facility's updater settings are the test feed's endpoints, key and certificate.
  ctx->updater = {conf.endpoints, conf.public_key, conf.ca_file};
  shell::FacilityRouter router;
  // Registers the updater operations for this installation; every later call goes through router
  // with the context's capability.
  shell::add_updater_facilities(router, ctx, app.rt(), inst.target());
  const auto& cap = ctx->capability;

  // Each header must be a two-item pair; an entry with one item is refused, and the error names
  // the argument.
  auto bad = call_facility(router, cap, "check", {{"headers", {{"X-SL-Channel"}}}});
  EXPECT_EQ(bad.answer, shell::FacilityAnswer(std::unexpected("invalid argument \"headers\": expected a list of pairs")));
  auto found = call_facility(router, cap, "check", {{"headers", json::array({{"X-SL-Channel", "beta"}})}});
  ASSERT_TRUE(found.answer) << found.answer.error();
  // The check answer maps the feed: notes become body, pub_date becomes date, and rawJson keeps
  // the feed answer as it was received.
  const json& update = *found.answer;
  EXPECT_EQ(update["available"], true);
  EXPECT_EQ(update["currentVersion"], "0.6.9");
  EXPECT_EQ(update["version"], "0.7.0");
  EXPECT_EQ(update["date"], "2026-12-01T10:00:00Z");
  EXPECT_EQ(update["body"], "Faster.");
  EXPECT_EQ(update["rawJson"]["notes"], "Faster.");
  // The rid names this checked update in the later download and install calls.
  const json rid = update["rid"];

  // Installing before downloading, an unknown rid and a missing rid are each refused with their
  // own text.
  EXPECT_EQ(call_facility(router, cap, "install", {{"rid", rid}}).answer,
            shell::FacilityAnswer(std::unexpected("the update has not been downloaded")));
  EXPECT_EQ(call_facility(router, cap, "download", json::object({{"rid", 999u}})).answer,
            shell::FacilityAnswer(std::unexpected("unknown update")));
  EXPECT_EQ(call_facility(router, cap, "download", json::object()).answer,
            shell::FacilityAnswer(std::unexpected("missing argument \"rid\"")));

  auto downloaded = call_facility(router, cap, "download", {{"rid", rid}});
  ASSERT_TRUE(downloaded.answer) << downloaded.answer.error();
  // At least three messages arrive: the start with the package length first, the finish last, and
  // progress in between.
  ASSERT_GE(downloaded.messages.size(), 3u);
  EXPECT_EQ(downloaded.messages.front(),
            json({{"event", "Started"}, {"data", {{"contentLength", s.package_bytes.size()}}}}));
  EXPECT_EQ(downloaded.messages.back(), json({{"event", "Finished"}}));
  EXPECT_EQ(inst.run_executable(), "old 0.6.9\n") << "a download alone installs nothing";

  auto installed = call_facility(router, cap, "install", {{"rid", rid}});
  ASSERT_TRUE(installed.answer) << installed.answer.error();
  EXPECT_EQ(inst.run_executable(), "new 0.7.0\n");
  EXPECT_EQ(inst.parent_entries(), std::vector<std::string>{"sayloom"});
  // The installed package is gone; installing it again is refused.
  EXPECT_EQ(call_facility(router, cap, "install", {{"rid", rid}}).answer,
            shell::FacilityAnswer(std::unexpected("the update has not been downloaded")));
}

namespace {

// This process's peak resident memory so far, in bytes.
std::uint64_t peak_memory() {
  // ru_maxrss is in kilobytes on Linux, hence the factor of 1024. The peak never falls, so the
  // difference between two readings counts only growth above the earlier peak.
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<std::uint64_t>(u.ru_maxrss) * 1024;
}

// An empty list means every temporary download was removed.
std::vector<std::string> leftover_downloads(const fs::path& tmpdir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(tmpdir))
    if (e.path().filename().string().starts_with("sayloom-update-")) names.push_back(e.path().filename().string());
  return names;
}

}  // namespace

// Signed packages whose data ends early, through download_and_install as the update bar calls
// it: each is refused with a text, nothing of it stays on disk, and the facility takes the next
// update, which installs.
TEST(UpdaterHttps, FacilityRefusesTruncatedPackagesThenInstallsAGoodOne) {
  UpdateServer s;
  TestApp app;
  TestInstallation inst(app.root());
  const fs::path tmpdir = s.tmp.path() / "tmpdir";
  fs::create_directories(tmpdir);
  ::setenv("TMPDIR", tmpdir.c_str(), 1);
  auto ctx = std::make_shared<shell::AppContext>(*config::generate_context());
  const auto conf = s.config();
  ctx->updater = {conf.endpoints, conf.public_key, conf.ca_file};
  shell::FacilityRouter router;
  shell::add_updater_facilities(router, ctx, app.rt(), inst.target());

  // The text barely compresses, so the gzip stream is long enough for a cut at 70000 to fall
  // inside it.
  const std::string noise = incompressible_text(100 * 1024);  // about 75 KB compressed
  const json entries = json::array({package_file("sayloom", version_script("new", "0.7.0")),
                                    package_entry("onnxruntime", "dir"),
                                    package_file("onnxruntime/" + std::string(150, 'x'), noise, 0644)});
  struct Row {
    const char* name;
    json form;
    std::string answer;  // the refusal, or empty for an installation
  };
  const std::vector<Row> rows = {
      {"gzip cut inside the deflate stream", {{"cut_gzip", 70000}},
       "the update package is damaged: truncated gzip input"},
      {"pax header cut short", {{"format", "pax"}, {"cut_tar", 2100}},  // inside the long name's record
       "the update package is damaged: the data ends early or is malformed"},
      {"the whole package", {{"format", "pax"}}, ""},
  };
  int n = 0;
  for (const auto& row : rows) {
    // Each row gets its own file name and download address, so the server never serves an earlier
    // row's package.
    const std::string file = "package-" + std::to_string(++n) + ".tar.gz";
    const fs::path pkg = s.tmp.path() / file;
    ASSERT_TRUE(write_package(pkg, entries, row.form)) << row.name;
    {
      std::lock_guard lock(s.mutex);
      s.files[file] = read_text(pkg);
    }
    // The signature covers the damaged file itself, so it verifies, and the damage only shows when
    // the package is unpacked.
    s.answer(200, json{{"version", "0.7.0"},
                       {"url", s.server.base_url() + "/pkg/" + file},
                       {"signature", base64_encode(minisign_sign(s.keys, pkg, "version:0.7.0"))}}
                      .dump());
    // Each row checks again and uses the rid from that check's answer.
    auto found = call_facility(router, ctx->capability, "check", json::object());
    ASSERT_TRUE(found.answer) << row.name << ": " << found.answer.error();
    auto done = call_facility(router, ctx->capability, "download_and_install", {{"rid", (*found.answer)["rid"]}});
    if (row.answer.empty()) {
      ASSERT_TRUE(done.answer) << row.name << ": " << done.answer.error();
      EXPECT_EQ(inst.run_executable(), "new 0.7.0\n") << row.name;
    } else {
      // A refusal answers with the exact damage text and leaves the old executable and runtime
      // library in place.
      EXPECT_EQ(done.answer, shell::FacilityAnswer(std::unexpected(row.answer))) << row.name;
      EXPECT_EQ(inst.run_executable(), "old 0.6.9\n") << row.name;
      EXPECT_EQ(inst.runtime_library(), "old runtime") << row.name;
    }
    EXPECT_EQ(inst.parent_entries(), std::vector<std::string>{"sayloom"}) << row.name;
    // Nothing of a refused or installed download stays in TMPDIR.
    EXPECT_EQ(leftover_downloads(tmpdir), std::vector<std::string>{}) << row.name;
  }
  ::unsetenv("TMPDIR");
}

// A feed answer that unpacks to far more than the bound is refused after the bound, without the
// process ever holding it: 128 MiB of blanks sent as a gzip body of about 128 KiB.
TEST(UpdaterHttps, OversizedFeedAnswerIsRefusedWithinTheBound) {
  UpdateServer s;
  // 128 MiB, or 134217728 bytes, of blanks inside an otherwise valid JSON object.
  constexpr std::uint64_t kUnpacked = std::uint64_t{128} << 20;
  const fs::path bomb = s.tmp.path() / "feed.gz";
  // The shell writes the start of the object, the blanks and the closing brace through gzip, so
  // only the compressed form ever reaches the disk.
  ASSERT_EQ(run_program({"sh", "-c",
                         "{ printf '{\"version\": \"0.7.0\"'; head -c " + std::to_string(kUnpacked) +
                             " /dev/zero | tr '\\0' ' '; printf '}'; } | gzip -c > " + bomb.string()}),
            0);
  const std::string compressed = read_text(bomb);
  // Under 2 MiB compressed, which is more than 64 times smaller than what it unpacks to.
  ASSERT_LT(compressed.size(), kUnpacked / 64);
  s.server.server().Get("/bomb/api/updates/linux-x86_64/0.6.9", [&](const httplib::Request&, httplib::Response& res) {
    // Sent as a gzip-encoded body, so the client unpacks it while reading.
    res.set_header("Content-Encoding", "gzip");
    res.set_content(compressed, "application/octet-stream");
  });
  auto config = s.config();
  config.endpoints = {s.server.base_url() + "/bomb/api/updates/{{target}}-{{arch}}/{{current_version}}"};

  const std::uint64_t before = peak_memory();
  auto found = updater::check(config, {});
  const std::uint64_t grown = peak_memory() - before;
  // Refused at the 1 MiB bound on the unpacked answer, and peak memory must grow by less than 16
  // MiB, an eighth of the unpacked size.
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), "the update response is larger than 1 MiB");
  EXPECT_LT(grown, kUnpacked / 8) << "peak memory grew by " << grown << " bytes";
}

// Packages beyond the bound (lowered here) are refused with its text, whether the server
// announces the length or streams without one, and their temporary file goes; a legacy ("Ed")
// signature is checked as the bytes arrive, so a 64 MiB package never sits in memory.
TEST(UpdaterHttps, OversizedPackagesAreRefusedAndLegacySignaturesStream) {
  UpdateServer s;
  const fs::path tmpdir = s.tmp.path() / "tmpdir";
  fs::create_directories(tmpdir);
  ::setenv("TMPDIR", tmpdir.c_str(), 1);
  // 64 MiB, the 67108864 bytes named in the announced-length error.
  constexpr std::size_t kSize = 64u << 20;
  const fs::path big = s.tmp.path() / "big.tar.gz";
  {
    std::ofstream out(big, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < kSize; i += block.size()) {
      // Each byte depends on its block number and offset (block 1, offset 2 gives 31 + 14 = 45),
      // so the 64 blocks all differ.
      for (std::size_t k = 0; k < block.size(); ++k) block[k] = static_cast<char>((i / block.size()) * 31 + k * 7);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  // Streamed from the file, so the server side holds no copy either.
  auto from_file = [big](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
    std::ifstream in(big, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    // Reads at most 256 KiB per call and passes on only what was actually read; the server calls
    // the provider again from the next offset.
    std::string chunk(std::min<std::size_t>(length, 256 * 1024), '\0');
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    return sink.write(chunk.data(), static_cast<std::size_t>(in.gcount()));
  };
  s.server.server().Get("/sized/big.tar.gz", [&](const httplib::Request&, httplib::Response& res) {
    // With a known size, the server announces the length before sending the body.
    res.set_content_provider(kSize, "application/octet-stream", from_file);
  });
  s.server.server().Get("/chunked/big.tar.gz", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [from_file](std::size_t offset, httplib::DataSink& sink) {
      // With no length to announce, done() ends the body once the offset reaches the file size.
      if (offset >= kSize) {
        sink.done();
        return true;
      }
      return from_file(offset, kSize - offset, sink);
    });
  });
  updater::Release release;
  release.version = *updater::Version::parse("0.7.0");
  // The legacy form, so verification has to run over the bytes as they stream in.
  release.signature = base64_encode(minisign_sign(s.keys, big, "version:0.7.0", true));

  auto bounded = s.config();
  // Lowered to 4 MiB (4194304 bytes), so both rows exceed it sixteen times over.
  bounded.max_package_bytes = 4u << 20;
  struct Row {
    const char* name;
    std::string path;
    std::string error;
  };
  const std::vector<Row> rows = {
      {"announced length", "/sized/big.tar.gz", "the update package is larger than 4 MiB (67108864 bytes announced)"},
      {"streamed without a length", "/chunked/big.tar.gz", "the update package is larger than 4 MiB"},
  };
  for (const auto& row : rows) {
    release.url = s.server.base_url() + row.path;
    Events events;
    auto pkg = updater::download(bounded, release, events.sink());
    ASSERT_FALSE(pkg) << row.name;
    EXPECT_EQ(pkg.error(), row.error) << row.name;
    // No more than the bound reaches the progress sink before the refusal.
    EXPECT_LE(events.bytes, bounded.max_package_bytes) << row.name;
    EXPECT_EQ(leftover_downloads(tmpdir), std::vector<std::string>{}) << row.name;
  }

  // Within the product's bound: the legacy signature verifies, and memory stays far below the package.
  release.url = s.server.base_url() + "/chunked/big.tar.gz";
  Events events;
  const std::uint64_t before = peak_memory();
  auto pkg = updater::download(s.config(), release, events.sink());
  const std::uint64_t grown = peak_memory() - before;
  ASSERT_TRUE(pkg) << pkg.error();
  EXPECT_EQ(events.bytes, kSize);
  EXPECT_EQ(fs::file_size(pkg->file()), kSize);
  // Peak growth must stay under 16 MiB, a quarter of the package size.
  EXPECT_LT(grown, kSize / 4) << "peak memory grew by " << grown << " bytes";
  ::unsetenv("TMPDIR");
}
