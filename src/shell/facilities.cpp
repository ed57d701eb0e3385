/*
 * Routes page calls to handlers keyed by "facility.operation" and registers the operations that
 * need no desktop. Every call is first checked against the capability. The reply form then prefers
 * an asynchronous handler; otherwise it falls through to the synchronous lookup, which checks
 * again and answers "not supported" for unknown keys. File operations read and resolve their
 * "path" argument within the capability's scope before their body runs, while the other operations
 * answer from the shared context, uname or the environment.
 */
#include "shell/facilities.hpp"

#include <sys/utsname.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/app_context.hpp"

namespace shell {

namespace fs = std::filesystem;

// Registering the same facility and operation again replaces the earlier handler.
void FacilityRouter::add(const std::string& facility, const std::string& operation, FacilityHandler handler) {
  handlers_[facility + "." + operation] = std::move(handler);
}

void FacilityRouter::add_async(const std::string& facility, const std::string& operation,
                               AsyncFacilityHandler handler) {
  async_handlers_[facility + "." + operation] = std::move(handler);
}

void FacilityRouter::call(const Capability& cap, const FacilityCall& c, const FacilityReply& reply) const {
  if (auto ok = check_facility_call(cap, c.window_label, c.embedded_origin, c.facility, c.operation); !ok)
    return reply(std::unexpected(ok.error()));
  // An operation registered in both maps is served by its asynchronous handler here and by its
  // synchronous one through the two-argument call.
  if (auto it = async_handlers_.find(c.facility + "." + c.operation); it != async_handlers_.end())
    return it->second(c, reply);
  // Falls through to the synchronous overload, which repeats the capability check before it looks
  // up the handler.
  reply(call(cap, c));
}

FacilityAnswer FacilityRouter::call(const Capability& cap, const FacilityCall& c) const {
  if (auto ok = check_facility_call(cap, c.window_label, c.embedded_origin, c.facility, c.operation); !ok)
    return std::unexpected(ok.error());
  auto it = handlers_.find(c.facility + "." + c.operation);
  if (it == handlers_.end()) return std::unexpected(facility_not_supported_text(c.facility, c.operation));
  return it->second(c);
}

namespace {

// Fails unless args is an object whose key holds a string, so a number under "path" also gives the
// "missing text argument" error.
std::expected<std::string, std::string> text_arg(const FacilityCall& c, const char* key) {
  if (!c.args.is_object() || !c.args.contains(key) || !c.args[key].is_string())
    return std::unexpected(std::string("missing text argument \"") + key + "\"");
  return c.args[key].get<std::string>();
}

// Every file operation resolves its path in the scope first.
template <typename F>
FacilityHandler file_op(std::shared_ptr<const AppContext> ctx, F body) {
  // The handler holds a share of the context, which keeps the context alive for as long as the
  // router keeps the handler.
  return [ctx, body](const FacilityCall& c) -> FacilityAnswer {
    auto path = text_arg(c, "path");
    if (!path) return std::unexpected(path.error());
    auto resolved = check_file_path(ctx->capability, *path);
    if (!resolved) return std::unexpected(resolved.error());
    return body(*resolved, c);
  };
}

// Binary mode keeps the bytes unchanged; a text answer is one JSON string, and any other file
// becomes a JSON array of byte values from 0 to 255.
FacilityAnswer read_whole(const fs::path& p, bool as_text) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::unexpected("failed to open file at path: " + p.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  if (as_text) return nlohmann::ordered_json(ss.str());
  const std::string bytes = ss.str();
  return nlohmann::ordered_json(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

}  // namespace

void add_portable_facilities(FacilityRouter& r, std::shared_ptr<const AppContext> ctx) {
  r.add("app", "name", [ctx](const FacilityCall&) -> FacilityAnswer { return ctx->product_name; });
  r.add("app", "identifier", [ctx](const FacilityCall&) -> FacilityAnswer { return ctx->identifier; });
  r.add("app", "version", [ctx](const FacilityCall&) -> FacilityAnswer { return ctx->version.dotted(); });
  r.add("app", "shell_version", [ctx](const FacilityCall&) -> FacilityAnswer { return ctx->shell_version; });
  // Subscriptions live in the page; the backend only admits them.
  r.add("event", "listen", [](const FacilityCall&) -> FacilityAnswer { return nullptr; });
  r.add("event", "unlisten", [](const FacilityCall&) -> FacilityAnswer { return nullptr; });

  r.add("os", "platform", [](const FacilityCall&) -> FacilityAnswer { return "linux"; });
  r.add("os", "family", [](const FacilityCall&) -> FacilityAnswer { return "unix"; });
  r.add("os", "os_type", [](const FacilityCall&) -> FacilityAnswer { return "linux"; });
  r.add("os", "exe_extension", [](const FacilityCall&) -> FacilityAnswer { return ""; });
  r.add("os", "arch", [](const FacilityCall&) -> FacilityAnswer {
    utsname u{};
    ::uname(&u);
    return std::string(u.machine);
  });
  r.add("os", "version", [](const FacilityCall&) -> FacilityAnswer {
    utsname u{};
    ::uname(&u);
    return std::string(u.release);
  });
  // A LANG of "en_US.UTF-8" becomes "en-US": the codeset after the dot is cut and underscores
  // become hyphens. An unset or empty LANG answers null.
  r.add("os", "locale", [](const FacilityCall&) -> FacilityAnswer {
    const char* l = std::getenv("LANG");
    if (!l || !*l) return nullptr;
    std::string s(l);
    s = s.substr(0, s.find('.'));
    for (auto& ch : s)
      if (ch == '_') ch = '-';
    return s;
  });

  r.add("fs", "exists", file_op(ctx, [](const fs::path& p, const FacilityCall&) -> FacilityAnswer {
          // The error_code overload makes an unreadable location answer false instead of throwing.
          std::error_code ec;
          return fs::exists(p, ec);
        }));
  r.add("fs", "read_text_file",
        file_op(ctx, [](const fs::path& p, const FacilityCall&) { return read_whole(p, true); }));
  r.add("fs", "read_file", file_op(ctx, [](const fs::path& p, const FacilityCall&) { return read_whole(p, false); }));
  r.add("fs", "mkdir", file_op(ctx, [](const fs::path& p, const FacilityCall& c) -> FacilityAnswer {
          std::error_code ec;
          const bool recursive = c.args.value("recursive", false);
          // An already existing folder does not set ec, so creating it again succeeds.
          if (recursive) fs::create_directories(p, ec);
          else fs::create_directory(p, ec);
          if (ec) return std::unexpected("failed to create folder " + p.string() + ": " + ec.message());
          return nullptr;
        }));
  r.add("fs", "read_dir", file_op(ctx, [](const fs::path& p, const FacilityCall&) -> FacilityAnswer {
          std::error_code ec;
          nlohmann::ordered_json out = nlohmann::ordered_json::array();
          // The loop stops at the first error, and any partial listing is then discarded.
          // is_directory and is_regular_file follow symlinks, so a link to a folder reports both
          // isDirectory and isSymlink as true.
          for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec))
            out.push_back({{"name", it->path().filename().string()},
                           {"isDirectory", it->is_directory()},
                           {"isFile", it->is_regular_file()},
                           {"isSymlink", it->is_symlink()}});
          if (ec) return std::unexpected("failed to read folder " + p.string() + ": " + ec.message());
          return out;
        }));
  r.add("fs", "write_text_file", file_op(ctx, [](const fs::path& p, const FacilityCall& c) -> FacilityAnswer {
          auto data = text_arg(c, "data");
          if (!data) return std::unexpected(data.error());
          // trunc replaces any old content, and a missing file is created. The stream state is
          // checked only after the write, so open and write failures give the same error.
          std::ofstream out(p, std::ios::binary | std::ios::trunc);
          out << *data;
          if (!out) return std::unexpected("failed to write file at path: " + p.string());
          return nullptr;
        }));
}

}  // namespace shell
