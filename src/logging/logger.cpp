/*
 * Keeps one process-wide registry, guarded by its mutex, holding the parsed filter, the shared
 * output sink and a cache of loggers by target. get creates a target's logger on first use, at the
 * level the current filter gives it, and sets up stderr output first if init has not run. init
 * replaces the filter and the outputs, re-levels every cached logger and installs a "sayloom"
 * logger as spdlog's default.
 */
#include "logging/logger.hpp"

#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "logging/log_filter.hpp"

namespace logging {

namespace {
// Prints a UTC timestamp with milliseconds, then the level name padded to five columns and
// coloured where the sink colours, then the logger's name and the message.
constexpr const char* kPattern = "%Y-%m-%dT%H:%M:%S.%eZ %^%-5l%$ %n: %v";

struct Registry {
  std::mutex mutex;
  // Parsed at construction, so loggers made before any init use the default filter.
  LogFilter filter = LogFilter::parse(kDefaultFilter);
  // Every logger writes into this one sink, which forwards to the current outputs under its own
  // lock. A re-initialisation swaps the outputs there, never a logger's sink list, which other
  // threads may be walking at that moment.
  std::shared_ptr<spdlog::sinks::dist_sink_mt> outputs = std::make_shared<spdlog::sinks::dist_sink_mt>();
  bool has_outputs = false;
  std::unordered_map<std::string, std::shared_ptr<spdlog::logger>> loggers;
};

Registry& registry() {
  static Registry* r = new Registry();  // never destroyed: loggers are used until the very end
  return *r;
}

spdlog::sink_ptr make_stderr_sink() {
  const char* style = std::getenv(kStyleVar);
  // An unset variable means "auto"; any value other than "never" or "always" also gives automatic
  // colouring.
  const std::string s = style ? style : "auto";
  if (s == "never") return std::make_shared<spdlog::sinks::stderr_sink_mt>();
  auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(
      s == "always" ? spdlog::color_mode::always : spdlog::color_mode::automatic);
  return sink;
}

void set_outputs(Registry& r, spdlog::sink_ptr extra_sink) {
  std::vector<spdlog::sink_ptr> sinks{make_stderr_sink()};
  if (extra_sink) sinks.push_back(extra_sink);
  for (auto& sink : sinks)
    sink->set_formatter(std::make_unique<spdlog::pattern_formatter>(kPattern, spdlog::pattern_time_type::utc));
  r.outputs->set_sinks(std::move(sinks));
  r.has_outputs = true;
}

std::shared_ptr<spdlog::logger> make_logger(Registry& r, const std::string& target) {
  auto lg = std::make_shared<spdlog::logger>(target, r.outputs);
  lg->set_level(r.filter.level_for(target));
  // Lines at warn and above are flushed at once rather than left in the buffer.
  lg->flush_on(spdlog::level::warn);
  return lg;
}
}  // namespace

void init(std::string_view filter, spdlog::sink_ptr extra_sink) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.filter = LogFilter::parse(filter);
  set_outputs(r, std::move(extra_sink));
  for (auto& [name, lg] : r.loggers) lg->set_level(r.filter.level_for(name));
  auto def = make_logger(r, "sayloom");
  def->set_level(r.filter.level_for("sayloom"));
  spdlog::set_default_logger(def);
}

void init_from_env() {
  const char* f = std::getenv(kFilterVar);
  init(f ? std::string_view(f) : kDefaultFilter);
}

std::shared_ptr<spdlog::logger> get(const std::string& target) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  if (!r.has_outputs) set_outputs(r, nullptr);
  auto it = r.loggers.find(target);
  if (it != r.loggers.end()) return it->second;
  auto lg = make_logger(r, target);
  r.loggers.emplace(target, lg);
  return lg;
}

}  // namespace logging
