// The GPU path on a real Vulkan device. Without a GPU, Mesa's lavapipe provides one; ggml skips
// CPU-type devices unless they are named, so the device index is given before ggml starts.
#include <gtest/gtest.h>

#include <ggml-backend.h>

#include <cstdlib>
#include <string>

#include "support/services.hpp"
#include "whisper/audio_fixtures.hpp"
#include "whisper/engine.hpp"
#include "whisper/log_capture.hpp"

#ifdef SAYLOOM_HAVE_VULKAN
#include <vulkan/vulkan.h>

namespace {
int first_vulkan_device() {
  VkApplicationInfo app{};
  app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  app.apiVersion = VK_API_VERSION_1_2;
  VkInstanceCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  info.pApplicationInfo = &app;
  VkInstance inst = VK_NULL_HANDLE;
  if (vkCreateInstance(&info, nullptr, &inst) != VK_SUCCESS) return -1;
  uint32_t n = 0;
  vkEnumeratePhysicalDevices(inst, &n, nullptr);
  vkDestroyInstance(inst, nullptr);
  return n > 0 ? 0 : -1;
}
// Runs before any test, so before ggml registers its backends.
const int kVulkanDevice = [] {
  const int d = first_vulkan_device();
  if (d >= 0) ::setenv("GGML_VK_VISIBLE_DEVICES", std::to_string(d).c_str(), 0);
  return d;
}();

bool ggml_has_vulkan_gpu() {
  for (size_t i = 0; i < ggml_backend_dev_count(); ++i) {
    auto* dev = ggml_backend_dev_get(i);
    const std::string name = ggml_backend_dev_name(dev);
    if (name.rfind("Vulkan", 0) == 0 && ggml_backend_dev_type(dev) != GGML_BACKEND_DEVICE_TYPE_CPU) return true;
  }
  return false;
}
}  // namespace

TEST(WhisperVulkan, LoadsAndTranscribesOnTheVulkanDevice) {
  SAYLOOM_REQUIRE_SERVICE(kVulkanDevice >= 0, "a Vulkan device (lavapipe)");
  testing_support::LogCapture logs;
  auto engine = whisper::engine::load(SAYLOOM_TEST_MODEL, true);
  ASSERT_TRUE(engine) << engine.error().display();
  ASSERT_TRUE(ggml_has_vulkan_gpu());
  EXPECT_EQ((*engine)->backend, "Vulkan");
  EXPECT_TRUE((*engine)->use_gpu);
  // whisper.cpp names the device it put the model on.
  EXPECT_TRUE(logs.contains("Vulkan0")) << "model not placed on the Vulkan device";

  whisper::engine::warmup(**engine);
  EXPECT_TRUE(logs.contains("[Warmup] Vulkan shader warmup complete in"));

  const auto audio = testing_support::tone_with_noise(1.0);
  auto gpu = whisper::engine::transcribe(**engine, audio, "en");
  ASSERT_TRUE(gpu) << gpu.error().display();
  EXPECT_TRUE(logs.contains("n_threads=" + std::to_string(whisper::engine::thread_count(whisper::engine::available_cores(), true)) +
                            " (gpu=true)"));
  auto live = whisper::engine::transcribe_live(**engine, audio, "en");
  ASSERT_TRUE(live) << live.error().display();
}
#else
TEST(WhisperVulkan, LoadsAndTranscribesOnTheVulkanDevice) { GTEST_SKIP() << "built without the Vulkan backend"; }
#endif
