#pragma once
// Tiny generated Parakeet models for tests: a plan of decoder-joint runs is written as JSON and
// tools/make_tdt_test_model.py turns it into a model folder (encoder, decoder_joint, vocab.txt).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "parakeet-core/ort.hpp"

namespace tiny_model {

struct Run {
  int token;      // the blank is the last vocabulary entry
  int duration;
  nlohmann::json options = nlohmann::json::object();
};

inline void use_built_runtime() { parakeet_core::ort::set_library_path(SAYLOOM_ORT_LIBRARY); }

inline std::filesystem::path fresh_dir(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() /
             fmt::format("sayloom-parakeet-{}-{}-{}", name, ::getpid(), std::rand());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

inline void run_or_fail(const std::string& command) {
  int rc = std::system(command.c_str());
  ASSERT_EQ(rc, 0) << command;
}

// Writes the model folder `dir`; `extra` keys (durations, encoder_name, …) go into the plan as they are.
inline void write_model(const std::filesystem::path& dir, const std::vector<std::string>& vocab, int steps,
                        const std::vector<Run>& plan, nlohmann::json extra = nlohmann::json::object()) {
  nlohmann::json spec = extra;
  spec["vocab"] = vocab;
  spec["steps"] = steps;
  spec["plan"] = nlohmann::json::array();
  for (const auto& r : plan) {
    nlohmann::json entry = {r.token, r.duration};
    if (!r.options.empty()) entry.push_back(r.options);
    spec["plan"].push_back(entry);
  }
  std::filesystem::create_directories(dir);
  const auto plan_path = dir.parent_path() / (dir.filename().string() + ".plan.json");
  std::ofstream(plan_path) << spec.dump();
  run_or_fail(fmt::format("{} {}/tools/make_tdt_test_model.py {} {}", SAYLOOM_PYTHON3, SAYLOOM_SOURCE_DIR,
                          plan_path.string(), dir.string()));
}

}  // namespace tiny_model
