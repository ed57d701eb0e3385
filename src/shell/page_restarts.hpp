#pragma once
// When a page whose web process ended abnormally is loaded again.
#include <chrono>
#include <cstddef>
#include <deque>

namespace shell {

// A window's page comes back after its web process crashed, so the window never stays blank; a
// page that brings its process down again and again is left alone after a few tries, rather than
// restarting processes without end.
class PageRestarts {
public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kLimit = 3;
  static constexpr std::chrono::seconds kWindow{60};

  // Records a crash at `now`; true when the page is to be loaded again.
  bool allow(Clock::time_point now);

private:
  std::deque<Clock::time_point> recent_;
};

}  // namespace shell
