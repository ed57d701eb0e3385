#pragma once
// Calls a page command through the application's real command table and waits for its answer,
// running the headless shell's main-thread work meanwhile (asynchronous answers arrive there).
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "shell/command_table.hpp"
#include "support/test_app.hpp"

namespace testing_support {

inline shell::Answer call_command(TestApp& app, const std::string& name,
                                  nlohmann::json args = nlohmann::json::object(),
                                  std::chrono::milliseconds timeout = std::chrono::seconds(2)) {
  std::promise<shell::Answer> p;
  auto f = p.get_future();
  shell::CommandCall c{"main", name, std::move(args), [&](shell::Answer a) { p.set_value(std::move(a)); }};
  EXPECT_TRUE(shell::dispatch(shell::command_table(), app.handle(), c)) << name;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline &&
         f.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
    app.shell().drain_main();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return f.get();
}

}  // namespace testing_support
