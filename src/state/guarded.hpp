#pragma once
// A value behind its own small mutex. Users lock only to copy, patch or take the value;
// no file, network, engine or event work happens while it is held.
#include <mutex>
#include <utility>

namespace state {

template <typename T>
class Guarded {
public:
  Guarded() = default;
  explicit Guarded(T v) : value_(std::move(v)) {}

  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(T v) {
    std::lock_guard lock(mutex_);
    value_ = std::move(v);
  }
  // Takes the value out, leaving a default-constructed (absent) one.
  T take() {
    std::lock_guard lock(mutex_);
    return std::exchange(value_, T{});
  }
  // Stores a new value and hands back the old one.
  T replace(T v) {
    std::lock_guard lock(mutex_);
    return std::exchange(value_, std::move(v));
  }
  // Patches or reads the value in place under the lock.
  template <typename F>
  decltype(auto) with(F&& fn) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(fn)(value_);
  }
  template <typename F>
  decltype(auto) with(F&& fn) const {
    std::lock_guard lock(mutex_);
    return std::forward<F>(fn)(value_);
  }

private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace state
