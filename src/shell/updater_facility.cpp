/*
 * Registers the updater's asynchronous calls and the process restart with the facility router. A
 * check runs on a runtime worker and stores any release it finds under a new resource id. The page
 * passes that id back to download, install or download_and_install, and a downloaded package is
 * kept under the same id until it is installed. One shared Updates record, guarded by its mutex,
 * holds these maps and the installing flag, which lets only one transfer run at a time. Download
 * progress reaches the page through the call's channel as Started, Progress and Finished messages,
 * with Progress batched by time.
 */
#include "shell/updater_facility.hpp"

#include <chrono>
#include <map>
#include <mutex>

#include "json/written_form.hpp"
#include "logging/logger.hpp"
#include "runtime/runtime.hpp"
#include "shell/app_context.hpp"
#include "updater/updater.hpp"

namespace shell {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {
const logging::Target log{"sayloom_lib::updater"};

// Progress messages are sent at most this often; their chunk lengths add up all the same.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

// The updates the checks found and the packages downloaded for them, by resource id.
struct Updates {
  // Guards every field below; it is held only for map lookups and flag changes, never across a
  // download or an installation.
  std::mutex mutex;
  // Starts at 1 and only grows, so ids are not reused within a process and a rid of 0 never names
  // an update.
  std::uint64_t next_id = 1;
  std::map<std::uint64_t, updater::Release> found;
  std::map<std::uint64_t, std::shared_ptr<updater::VerifiedPackage>> downloaded;
  // Set under the lock before a worker is spawned and cleared by that worker, so a second call
  // made meanwhile is refused.
  bool installing = false;  // one download or installation at a time
};

// An absent or null "headers" gives an empty list; otherwise it must be an array of two-string
// arrays such as [["Accept","x"]], and one malformed pair rejects the whole argument.
std::expected<net::Headers, std::string> headers_arg(const json& args) {
  net::Headers out;
  if (!args.is_object() || !args.contains("headers") || args["headers"].is_null()) return out;
  const auto& h = args["headers"];
  if (!h.is_array()) return std::unexpected(std::string("invalid argument \"headers\": expected a list of pairs"));
  for (const auto& pair : h) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
      return std::unexpected(std::string("invalid argument \"headers\": expected a list of pairs"));
    out.emplace_back(pair[0], pair[1]);
  }
  return out;
}

// Accepts only an unsigned JSON integer, so an absent, negative, fractional or string rid all give
// the same "missing" error.
std::expected<std::uint64_t, std::string> rid_arg(const json& args) {
  if (!args.is_object() || !args.value("rid", json()).is_number_unsigned())
    return std::unexpected(std::string("missing argument \"rid\""));
  return args["rid"].get<std::uint64_t>();
}

// An ordered_json, so the page receives the keys in exactly this order; date and body go through
// json_write::or_null.
ordered_json describe(std::uint64_t rid, const updater::Release& r, const std::string& current) {
  return ordered_json{{"rid", rid},
                      {"available", true},
                      {"currentVersion", current},
                      {"version", r.version.text()},
                      {"date", json_write::or_null(r.pub_date)},
                      {"body", json_write::or_null(r.notes)},
                      {"rawJson", r.raw}};
}

// Relays download events through the call's channel.
updater::DownloadEvents channel_events(const FacilityChannel& channel) {
  // Without a channel the download gets a default-constructed DownloadEvents.
  if (!channel) return {};
  // Shared by the progress and finished callbacks. last starts at the clock's epoch, so the first
  // chunk is normally sent at once; later chunks accumulate until 100 ms have passed, e.g.
  // 16384-byte chunks every 10 ms go out as one Progress of about 163840 bytes.
  struct Pending {
    std::size_t bytes = 0;
    std::chrono::steady_clock::time_point last{};
  };
  auto pending = std::make_shared<Pending>();
  auto flush = [channel, pending] {
    // Skips an empty batch, so Finished right after a send adds no zero-length Progress.
    if (pending->bytes == 0) return;
    channel(ordered_json{{"event", "Progress"}, {"data", {{"chunkLength", pending->bytes}}}});
    pending->bytes = 0;
    pending->last = std::chrono::steady_clock::now();
  };
  updater::DownloadEvents e;
  e.started = [channel](std::optional<std::uint64_t> length) {
    channel(ordered_json{{"event", "Started"}, {"data", {{"contentLength", json_write::or_null(length)}}}});
  };
  e.progress = [pending, flush](std::size_t n) {
    pending->bytes += n;
    if (std::chrono::steady_clock::now() - pending->last >= kProgressInterval) flush();
  };
  // Sends the unsent remainder before Finished, so the page's chunk lengths add up to every byte
  // reported.
  e.finished = [channel, flush] {
    flush();
    channel(ordered_json{{"event", "Finished"}});
  };
  return e;
}

}  // namespace

// Builds the updater configuration once from the context; every handler captures its own copy.
void add_updater_facilities(FacilityRouter& r, std::shared_ptr<const AppContext> ctx, runtime::Runtime& rt,
                            updater::Installation installation, updater::InstallHooks hooks) {
  updater::Config config;
  config.endpoints = ctx->updater.endpoints;
  config.public_key = ctx->updater.public_key;
  config.ca_file = ctx->updater.ca_file;
  config.current_version = ctx->version.dotted();
  config.user_agent = "sayloom-updater/" + ctx->shell_version;
  auto updates = std::make_shared<Updates>();
  // The handlers keep only this pointer, so rt must outlive the router's handlers.
  auto* runtime = &rt;

  r.add_async("updater", "check", [config, updates, runtime](const FacilityCall& c, FacilityReply reply) {
    // Bad headers are answered on the calling thread, before any worker is spawned.
    auto headers = headers_arg(c.args);
    if (!headers) return reply(std::unexpected(headers.error()));
    runtime->spawn([config, updates, headers = *headers, reply] {
      auto found = updater::check(config, headers);
      if (!found) return reply(std::unexpected(found.error()));
      // No update available answers null rather than an error.
      if (!*found) return reply(json(nullptr));
      std::lock_guard lock(updates->mutex);
      // Each found release gets a fresh id, even the same version found twice; earlier entries
      // stay in the map.
      const auto rid = updates->next_id++;
      updates->found[rid] = **found;
      reply(describe(rid, **found, config.current_version));
    });
  });

  // One body for the three forms: download, install what was downloaded, or both.
  auto run = [config, updates, runtime, installation, hooks](bool download, bool install) {
    return [=](const FacilityCall& c, FacilityReply reply) {
      auto rid = rid_arg(c.args);
      if (!rid) return reply(std::unexpected(rid.error()));
      updater::Release release;
      {
        // The lookups and the setting of installing share one lock, so two concurrent calls cannot
        // both pass the busy check.
        std::lock_guard lock(updates->mutex);
        auto it = updates->found.find(*rid);
        if (it == updates->found.end()) return reply(std::unexpected(std::string("unknown update")));
        // The install-only form needs an earlier download for this same id.
        if (!download && !updates->downloaded.contains(*rid))
          return reply(std::unexpected(std::string("the update has not been downloaded")));
        if (updates->installing) return reply(std::unexpected(std::string("an update is already being installed")));
        updates->installing = true;
        // Copied out so the worker reads the release without holding the lock.
        release = it->second;
      }
      runtime->spawn([=, events = channel_events(c.channel), rid = *rid] {
        auto transfer = [&]() -> FacilityAnswer {
          std::shared_ptr<updater::VerifiedPackage> package;
          if (download) {
            auto got = updater::download(config, release, events);
            if (!got) return std::unexpected(got.error());
            package = std::make_shared<updater::VerifiedPackage>(std::move(*got));
          } else {
            std::lock_guard lock(updates->mutex);
            package = updates->downloaded[rid];
          }
          // The download-only form stores the package under its id, replacing any earlier download
          // for that id.
          if (!install) {
            std::lock_guard lock(updates->mutex);
            updates->downloaded[rid] = package;
            return json(nullptr);
          }
          auto ok = updater::install_package(package->file(), installation, hooks);
          if (!ok) {
            log()->error("[Updater] Installation failed: {}", ok.error());
            return std::unexpected(ok.error());
          }
          std::lock_guard lock(updates->mutex);
          // Dropped only after a successful installation; on failure the kept package stays, so
          // the install can be tried again.
          updates->downloaded.erase(rid);
          return json(nullptr);
        };
        // The page gets an answer and the next update its turn on every path, a throw included.
        FacilityAnswer answer = std::unexpected(std::string("the update could not be installed"));
        try {
          answer = transfer();
        } catch (const std::exception& e) {
          log()->error("[Updater] Update failed: {}", e.what());
          answer = std::unexpected(std::string("the update could not be installed: ") + e.what());
        } catch (...) {
          log()->error("[Updater] Update failed");
        }
        {
          // Cleared before the reply, so a page that calls again as soon as it is answered is not
          // refused as busy.
          std::lock_guard lock(updates->mutex);
          updates->installing = false;
        }
        reply(std::move(answer));
      });
    };
  };
  r.add_async("updater", "download", run(true, false));
  r.add_async("updater", "install", run(false, true));
  r.add_async("updater", "download_and_install", run(true, true));

  // The answer is built only from restart's error, so the page is answered only when restart
  // returns.
  r.add("process", "restart", [installation](const FacilityCall&) -> FacilityAnswer {
    auto failed = updater::restart(installation, updater::current_arguments());
    return std::unexpected(failed.error());
  });
}

}  // namespace shell
