#pragma once
// The process's logger: one stderr sink, one named spdlog logger per target
// ("sayloom_lib", "sayloom_lib::settings", …), each at the level the filter gives its target.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <spdlog/spdlog.h>

namespace logging {

// Environment variables: the filter (replaces "sayloom=debug,info" entirely) and the style
// ("always", "never" or "auto" colouring).
inline constexpr const char* kFilterVar = "SAYLOOM_LOG";
inline constexpr const char* kStyleVar = "SAYLOOM_LOG_STYLE";

// Installs the logger from the environment. Safe to call more than once; the last call wins.
void init_from_env();
// Installs with an explicit filter text and an optional extra sink (tests capture lines this way).
void init(std::string_view filter, spdlog::sink_ptr extra_sink = nullptr);

// The logger of a target; created on first use with the current filter.
std::shared_ptr<spdlog::logger> get(const std::string& target);

// A file's logger for its target, looked up once on first use: `const logging::Target log{"…"};`
// then `log()->info(…)`.
class Target {
public:
  explicit constexpr Target(const char* name) : name_(name) {}
  std::shared_ptr<spdlog::logger> operator()() const {
    std::call_once(once_, [this] { logger_ = get(name_); });
    return logger_;
  }

private:
  const char* name_;
  mutable std::once_flag once_;
  mutable std::shared_ptr<spdlog::logger> logger_;
};

}  // namespace logging
