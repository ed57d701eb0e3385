#pragma once
// Running GTK work on the main thread from any thread. Work is dropped once its shell is gone
// (tests run several shells in turn), and a caller waits for an answer only for a bounded time.
#include <glib.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>

namespace shell::gtk {

inline bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

// Queues fn on the main loop; it runs only while `alive` still holds.
inline void post_while_alive(std::weak_ptr<int> alive, std::function<void()> fn) {
  auto* heap = new std::function<void()>([alive = std::move(alive), fn = std::move(fn)] {
    if (alive.lock()) fn();
  });
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        try {
          (*static_cast<std::function<void()>*>(data))();
        } catch (...) {
        }
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Runs fn on the main thread and returns its answer; `fallback` when the shell is gone, fn throws
// or no answer comes within the wait.
template <typename T>
T ask_main(std::weak_ptr<int> alive, std::function<T()> fn, T fallback,
           std::chrono::milliseconds wait = std::chrono::seconds(2)) {
  if (on_main_thread()) {
    if (!alive.lock()) return fallback;
    try {
      return fn();
    } catch (...) {
      return fallback;
    }
  }
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  post_while_alive(alive, [promise, fn = std::move(fn), fallback] {
    try {
      promise->set_value(fn());
    } catch (...) {
      promise->set_value(fallback);
    }
  });
  if (future.wait_for(wait) != std::future_status::ready) return fallback;
  try {
    return future.get();
  } catch (const std::future_error&) {  // dropped because its shell was gone
    return fallback;
  }
}

// Runs fn on the main thread: at once when called there, else queued.
inline void do_on_main(std::weak_ptr<int> alive, std::function<void()> fn) {
  if (on_main_thread()) {
    if (alive.lock()) fn();
    return;
  }
  post_while_alive(std::move(alive), std::move(fn));
}

}  // namespace shell::gtk
