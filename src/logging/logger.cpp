#include "logging/logger.hpp"

#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "logging/log_filter.hpp"

namespace logging {

namespace {
struct Registry {
  std::mutex mutex;
  LogFilter filter = LogFilter::parse(kDefaultFilter);
  std::vector<spdlog::sink_ptr> sinks;
  std::unordered_map<std::string, std::shared_ptr<spdlog::logger>> loggers;
};

Registry& registry() {
  static Registry* r = new Registry();  // never destroyed: loggers are used until the very end
  return *r;
}

spdlog::sink_ptr make_stderr_sink() {
  const char* style = std::getenv(kStyleVar);
  const std::string s = style ? style : "auto";
  if (s == "never") return std::make_shared<spdlog::sinks::stderr_sink_mt>();
  auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(
      s == "always" ? spdlog::color_mode::always : spdlog::color_mode::automatic);
  return sink;
}

std::shared_ptr<spdlog::logger> make_logger(Registry& r, const std::string& target) {
  auto lg = std::make_shared<spdlog::logger>(target, r.sinks.begin(), r.sinks.end());
  lg->set_pattern("%Y-%m-%dT%H:%M:%S.%eZ %^%-5l%$ %n: %v", spdlog::pattern_time_type::utc);
  lg->set_level(r.filter.level_for(target));
  lg->flush_on(spdlog::level::warn);
  return lg;
}
}  // namespace

void init(std::string_view filter, spdlog::sink_ptr extra_sink) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.filter = LogFilter::parse(filter);
  r.sinks.clear();
  r.sinks.push_back(make_stderr_sink());
  if (extra_sink) r.sinks.push_back(extra_sink);
  for (auto& [name, lg] : r.loggers) {
    lg->sinks() = r.sinks;
    lg->set_level(r.filter.level_for(name));
  }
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
  if (r.sinks.empty()) r.sinks.push_back(make_stderr_sink());
  auto it = r.loggers.find(target);
  if (it != r.loggers.end()) return it->second;
  auto lg = make_logger(r, target);
  r.loggers.emplace(target, lg);
  return lg;
}

}  // namespace logging
