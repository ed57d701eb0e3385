/*
 * Drops crash times older than kWindow, then allows a reload while fewer than kLimit remain;
 * refused crashes are not recorded.
 */
#include "shell/page_restarts.hpp"

namespace shell {

bool PageRestarts::allow(Clock::time_point now) {
  while (!recent_.empty() && now - recent_.front() >= kWindow) recent_.pop_front();
  if (recent_.size() >= kLimit) return false;
  recent_.push_back(now);
  return true;
}

}  // namespace shell
