#include <gtest/gtest.h>

#include <cmath>

#include "shell_harness.hpp"

using nlohmann::json;
using testing_support::ShellHarness;

// The built pill page, embedded into the executable, in the real shell: it loads under its
// policy, asks for its settings through the real bridge and reports where its capsule is.
TEST(ShellPillPage, LoadsAsksForSoundCuesAndReportsItsCapsule) {
  SAYLOOM_REQUIRE_DISPLAY();
  ShellHarness h;
  std::string policy;
  h.shell().set_page_served_observer([&](const std::string& key, const std::string& p) {
    if (key == "/pill.html") policy = p;
  });
  bool asked_for_cues = false;
  std::vector<json> rects;
  h.extra = [&](shell::CommandCall& call) {
    if (call.name == "get_sound_cues") {
      asked_for_cues = true;
      call.reply(json(false));
      return true;
    }
    if (call.name == "get_hide_pill_when_idle") {
      call.reply(json(false));
      return true;
    }
    if (call.name == "get_pill_idle_style") {
      call.reply(json("wordmark"));
      return true;
    }
    if (call.name == "set_pill_visible") {
      call.reply(json(nullptr));
      return true;
    }
    if (call.name == "set_pill_hit_rect") {
      rects.push_back(call.args);
      call.reply(json(nullptr));
      // The idle wordmark capsule, at rest.
      if (asked_for_cues && std::abs(call.args.value("w", 0.0) - 140.0) < 0.5) h.shell().exit(0);
      return true;
    }
    return false;
  };
  auto in = config::build_inputs();
  auto ctx = std::make_shared<shell::AppContext>(*config::generate_context(in));
  ctx->windows.clear();
  shell::WindowConfig w;
  w.label = "pill";
  w.url = "pill.html";
  w.title = "Sayloom Pill";
  w.width = 300;
  w.height = 80;
  ctx->windows.push_back(w);
  h.run(ctx);
  ASSERT_FALSE(h.timed_out) << "reports: " << json(rects).dump();
  EXPECT_TRUE(asked_for_cues);
  ASSERT_FALSE(rects.empty());
  const json& last = rects.back();
  EXPECT_NEAR(last["x"].get<double>(), 80, 0.5) << last.dump();
  EXPECT_NEAR(last["y"].get<double>(), 8, 0.5) << last.dump();
  EXPECT_NEAR(last["w"].get<double>(), 140, 0.5) << last.dump();
  EXPECT_NEAR(last["h"].get<double>(), 32, 0.5) << last.dump();
  // The page's inline style went through with a fresh nonce.
  EXPECT_NE(policy.find("style-src 'self' 'unsafe-inline' 'nonce-"), std::string::npos) << policy;
}
