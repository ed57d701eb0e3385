// Fatal signals. The handler itself only does what is safe in a signal handler: it records the
// signal, the faulting address and instruction and the raw frames into static storage, wakes a
// reporter thread started at installation through a pipe, waits (bounded) for it to finish, and
// re-raises the signal with its default action. The reporter thread does the unsafe part (symbols,
// JSON, the credential store, the HTTP request) in an ordinary thread context.
#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "crash_reporter/panic_hook.hpp"
#include "crash_reporter/stack_trace.hpp"

namespace crash_reporter {

namespace {
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaxFrames = 64;
// The report includes a 5 s request and a credential-store read; past this the signal goes on.
constexpr int kReportWaitMs = 10000;

struct PendingSignal {
  int signal = 0;
  void* address = nullptr;
  void* instruction = nullptr;
  void* frames[kMaxFrames] = {};
  int frame_count = 0;
};

PendingSignal g_pending;
int g_wake[2] = {-1, -1};
int g_done[2] = {-1, -1};
std::atomic<bool> g_handling{false};
std::atomic<bool> g_reported{false};
std::atomic<pid_t> g_reporter_pid{0};

std::string describe_signal(const PendingSignal& p) {
  const char* abbrev = sigabbrev_np(p.signal);
  std::string text = fmt::format("Fatal signal SIG{} ({})", abbrev ? abbrev : "?", strsignal(p.signal));
  if (p.signal == SIGSEGV || p.signal == SIGBUS) text += fmt::format(" at address {}", p.address);
  return text;
}

void reporter_main() {
  for (;;) {
    char c = 0;
    const ssize_t r = ::read(g_wake[0], &c, 1);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    std::string place = "unknown";
    if (g_pending.instruction) {
      place = render_stack_trace(&g_pending.instruction, 1);
      place = place.substr(place.find(':') + 2);
      while (!place.empty() && place.back() == '\n') place.pop_back();
    }
    report_panic(describe_signal(g_pending), place, render_stack_trace(g_pending.frames, g_pending.frame_count));
    const char done = 1;
    [[maybe_unused]] auto w = ::write(g_done[1], &done, 1);
  }
}

void on_fatal_signal(int sig, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  if (!g_reported.load() && !g_handling.exchange(true) && g_reporter_pid.load() == ::getpid()) {
    g_pending.signal = sig;
    g_pending.address = info ? info->si_addr : nullptr;
#if defined(__x86_64__)
    if (context) g_pending.instruction = reinterpret_cast<void*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#else
    (void)context;
#endif
    g_pending.frame_count = backtrace(g_pending.frames, kMaxFrames);
    const char wake = 1;
    if (::write(g_wake[1], &wake, 1) == 1) {
      pollfd p{g_done[0], POLLIN, 0};
      ::poll(&p, 1, kReportWaitMs);
    }
  }
  errno = saved_errno;
  // The disposition was reset to the default on entry: the signal ends the process once the
  // handler returns (a hardware fault simply recurs).
  ::raise(sig);
}
}  // namespace

void mark_fatal_failure_reported() { g_reported.store(true); }

void install_fatal_signal_handlers() {
  static std::atomic<bool> handlers_installed{false};
  // Threads do not survive fork(): a child process gets a reporter, and pipes, of its own (the
  // inherited pipes would wake the parent's reporter instead).
  const pid_t self = ::getpid();
  if (g_reporter_pid.load() != self) {
    int wake[2], done[2];
    if (::pipe2(wake, O_CLOEXEC) != 0) return;
    if (::pipe2(done, O_CLOEXEC) != 0) {
      ::close(wake[0]);
      ::close(wake[1]);
      return;
    }
    if (g_wake[0] >= 0)
      for (int fd : {g_wake[0], g_wake[1], g_done[0], g_done[1]}) ::close(fd);
    g_wake[0] = wake[0], g_wake[1] = wake[1], g_done[0] = done[0], g_done[1] = done[1];
    g_reporter_pid.store(self);
    std::thread(reporter_main).detach();
  }
  if (handlers_installed.exchange(true)) return;
  // The first backtrace() loads the unwinder (and allocates); do it now, not in the handler.
  void* warm[1];
  backtrace(warm, 1);
  // An alternate stack so that a stack overflow of this thread can still be reported.
  static char alt_stack[64 * 1024];
  stack_t ss{};
  ss.ss_sp = alt_stack;
  ss.ss_size = sizeof alt_stack;
  ::sigaltstack(&ss, nullptr);
  struct sigaction sa{};
  sa.sa_sigaction = on_fatal_signal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  for (int s : kSignals) ::sigaction(s, &sa, nullptr);
}

}  // namespace crash_reporter
