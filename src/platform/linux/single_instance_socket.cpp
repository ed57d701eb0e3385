// The instance slot is a lock file held with flock for the life of the first instance, beside a
// Unix stream socket it listens on. A later launch that finds the lock taken connects, sends one
// JSON object {"args": [...], "cwd": "..."} and waits for the one-line answer "ok". Only peers of
// the same user are heard.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <nlohmann/json.hpp>

#include "json/strict_reader.hpp"
#include "logging/logger.hpp"
#include "platform/app_dirs.hpp"
#include "platform/single_instance.hpp"

namespace platform {

namespace fs = std::filesystem;

namespace {

const logging::Target log{"sayloom_lib"};

// Upper bound on the bytes read_to_end collects from one peer, in both directions.
constexpr std::size_t kMaxMessageBytes = 256 * 1024;

AppError os_error(const std::string& what) { return AppError::io(what + ": " + std::strerror(errno)); }

// strncpy copies at most sun_path - 1 bytes, so the zeroed last byte stays as terminator;
// claim_instance rejects paths that would not fit before they get here.
sockaddr_un socket_address(const fs::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
  return addr;
}

// Splits milliseconds into seconds and microseconds, e.g. 1500 ms gives {1, 500000}, so a silent
// peer makes send and recv fail instead of blocking forever.
void set_timeouts(int fd, std::chrono::milliseconds d) {
  timeval tv{static_cast<time_t>(d.count() / 1000), static_cast<suseconds_t>((d.count() % 1000) * 1000)};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a peer that closed early into an error return rather than a SIGPIPE.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads until the peer shuts its writing side (recv returns 0); a read error, timeout or more than
// kMaxMessageBytes yields nullopt.
std::optional<std::string> read_to_end(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > kMaxMessageBytes) return std::nullopt;
  }
}

// Parses the text with the strict reader and fills args as a list of strings and cwd as a string;
// any parse or read failure gives nullopt.
std::optional<Launch> read_launch(std::string_view text) {
  auto root = json_read::parse(text);
  if (!root) return std::nullopt;
  Launch launch;
  std::function<json_read::Read<std::string>(const json_read::Node&)> str = json_read::read_string;
  auto ok = json_read::read_struct(*root, "Launch",
                                   {json_read::into("args", true, launch.args,
                                                    [&str](const json_read::Node& n) { return json_read::read_list(n, str); }),
                                    json_read::into("cwd", true, launch.cwd, json_read::read_string)});
  if (!ok) return std::nullopt;
  return launch;
}

// SO_PEERCRED reports the connecting process's credentials; the uid must match this process's real
// uid.
bool same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

// Owns the lock and listening descriptors; the lock stays held, and later launches keep forwarding
// here, for as long as this object lives.
class SocketInstance : public SingleInstance {
public:
  SocketInstance(int lock_fd, int listen_fd) : lock_fd_(lock_fd), listen_fd_(listen_fd) {}
  // shutdown makes the blocked accept4 in serve fail, so the thread returns and can be joined
  // before the descriptors are closed.
  ~SocketInstance() override {
    ::shutdown(listen_fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(listen_fd_);
    ::close(lock_fd_);
  }

  // Call at most once: assigning to thread_ while it is still joinable terminates the process.
  void listen(std::function<void(Launch)> on_launch) override {
    thread_ = std::thread([this, on_launch = std::move(on_launch)] { serve(on_launch); });
  }

private:
  // Handles one client at a time on the background thread; the loop ends only when accept4 fails
  // with an error other than EINTR or ECONNABORTED.
  void serve(const std::function<void(Launch)>& on_launch) {
    for (;;) {
      const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;  // the socket was shut down
      }
      // Two seconds bounds how long one stalled client can hold up the others.
      set_timeouts(client, std::chrono::seconds(2));
      std::optional<Launch> launch;
      if (same_user(client)) {
        if (auto text = read_to_end(client)) launch = read_launch(*text);
      } else {
        log()->warn("[SingleInstance] Ignored a launch forwarded by another user");
      }
      // Only a valid launch from the same user gets "ok"; anything else is closed without an
      // answer, which forward reports as a failure.
      if (launch) write_all(client, "ok\n");
      ::close(client);
      // The client is closed first so the forwarding process is released before the callback runs,
      // on this thread.
      if (launch) on_launch(std::move(*launch));
    }
  }

  int lock_fd_;
  int listen_fd_;
  std::thread thread_;
};

// Hands the launch over; retried for a while because the first instance may still be binding.
Result<void> forward(const fs::path& socket_path, const Launch& launch) {
  const nlohmann::json message = {{"args", launch.args}, {"cwd", launch.cwd}};
  // The replace handler puts replacement characters in place of invalid UTF-8 in args or cwd
  // instead of throwing.
  const std::string bytes = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(os_error("socket"));
    const sockaddr_un addr = socket_address(socket_path);
    // A refused connect (socket not yet bound or not yet listening) is retried every 50 ms until
    // the 10 second deadline.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
      set_timeouts(fd, std::chrono::seconds(10));
      std::string answer;
      // Shutting the writing side marks the end of the message that read_to_end on the other side
      // waits for.
      const bool sent = write_all(fd, bytes) && ::shutdown(fd, SHUT_WR) == 0;
      if (sent) answer = read_to_end(fd).value_or("");
      ::close(fd);
      // Anything but the exact answer "ok\n", including a timeout or empty read, counts as not
      // taken.
      if (answer == "ok\n") return {};
      return fail(AppError::io("the running instance did not take the launch"));
    }
    ::close(fd);
    if (std::chrono::steady_clock::now() > deadline) return fail(os_error("connect to the running instance"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// The folder must be ours alone: a real folder (no link), owned by this user, mode 0700.
Result<void> check_private_folder(const fs::path& folder) {
  ::mkdir(folder.c_str(), 0700);
  // mkdir's result is not checked because the folder may already exist; the lstat checks below
  // decide.
  struct stat st{};
  // lstat does not follow a symbolic link, so a link in place of the folder fails S_ISDIR.
  if (::lstat(folder.c_str(), &st) != 0) return fail(os_error("instance folder " + folder.string()));
  // Any group or other permission bit refuses the folder, e.g. mode 0755 & 077 = 055.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
    return fail(AppError::io("the instance folder " + folder.string() + " is not private to this user"));
  return {};
}

}  // namespace

// Uses $XDG_RUNTIME_DIR/<app identifier> when that variable is set and non-empty, otherwise
// /tmp/<app identifier>-<uid>, then requires it to pass check_private_folder.
Result<fs::path> instance_folder() {
  fs::path folder;
  if (const char* rt = std::getenv("XDG_RUNTIME_DIR"); rt && *rt) folder = fs::path(rt) / kAppIdentifier;
  else folder = fs::path("/tmp") / (std::string(kAppIdentifier) + "-" + std::to_string(::getuid()));
  if (auto r = check_private_folder(folder); !r) return std::unexpected(r.error());
  return folder;
}

Result<InstanceClaim> claim_instance(const fs::path& folder, const Launch& launch) {
  const fs::path lock_path = folder / "instance.lock";
  const fs::path socket_path = folder / "instance.sock";
  // The path plus its terminating zero must fit in sun_path, or socket_address would cut it short.
  if (socket_path.native().size() >= sizeof(sockaddr_un{}.sun_path))
    return fail(AppError::io("the instance folder's path is too long for a socket"));
  // O_NOFOLLOW makes open fail if the lock path is a symbolic link.
  const int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) return fail(os_error("open " + lock_path.string()));
  // A non-blocking lock failing with EWOULDBLOCK means another instance holds it: the launch is
  // forwarded and an empty claim returned.
  if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(lock_fd);
    if (err != EWOULDBLOCK) {
      // errno is saved before close and restored so os_error reports the flock failure, not
      // anything close may leave.
      errno = err;
      return fail(os_error("lock " + lock_path.string()));
    }
    if (auto r = forward(socket_path, launch); !r) return std::unexpected(r.error());
    return InstanceClaim{};
  }
  // The lock is ours, so a socket file left there belongs to an instance that has ended.
  ::unlink(socket_path.c_str());
  const int listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd < 0) {
    ::close(lock_fd);
    return fail(os_error("socket"));
  }
  const sockaddr_un addr = socket_address(socket_path);
  // A backlog of 8 lets a few launches queue while serve handles one.
  if (::bind(listen_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd, 8) != 0) {
    auto e = os_error("listen on " + socket_path.string());
    ::close(listen_fd);
    ::close(lock_fd);
    return fail(std::move(e));
  }
  // Both descriptors pass to SocketInstance, which closes them when destroyed.
  return InstanceClaim{std::make_unique<SocketInstance>(lock_fd, listen_fd)};
}

}  // namespace platform
