/*
 * Tests probe_vulkan against fake loader entry points that record what they were asked, then
 * detect_vulkan_gpu against the real loader. Each fake reads and writes the Fake that g_fake
 * points to, which every test sets before probing. Together they pin down that an instance is made
 * with no allocator, layers or extensions, that devices are only counted, and that an instance
 * that was created is destroyed exactly once.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "settings_actions/gpu_detect.hpp"

namespace {

// A fake loader: what vkCreateInstance and vkEnumeratePhysicalDevices answer, and what was called.
struct Fake {
  // What the fake create and enumerate calls return, and how many devices enumeration reports.
  VkResult create = VK_SUCCESS;
  VkResult enumerate = VK_SUCCESS;
  std::uint32_t devices = 1;
  // How many times destroy ran; the probe must call it once for each instance it created.
  int destroyed = 0;
  const VkInstanceCreateInfo* seen = nullptr;
  std::string app_name;
  std::uint32_t api_version = 0;
};
// The Vulkan entry points take no user data, so the fakes reach the test's Fake through this
// global.
Fake* g_fake = nullptr;

VKAPI_ATTR VkResult VKAPI_CALL fake_create(const VkInstanceCreateInfo* info, const VkAllocationCallbacks* alloc,
                                           VkInstance* out) {
  g_fake->app_name = info->pApplicationInfo->pApplicationName;
  g_fake->api_version = info->pApplicationInfo->apiVersion;
  EXPECT_EQ(alloc, nullptr);
  EXPECT_EQ(info->enabledLayerCount, 0u);
  EXPECT_EQ(info->enabledExtensionCount, 0u);
  // A handle is written only on success, as the real call would.
  if (g_fake->create == VK_SUCCESS) *out = reinterpret_cast<VkInstance>(0x1234);
  return g_fake->create;
}
VKAPI_ATTR void VKAPI_CALL fake_destroy(VkInstance, const VkAllocationCallbacks*) { ++g_fake->destroyed; }
VKAPI_ATTR VkResult VKAPI_CALL fake_enumerate(VkInstance, std::uint32_t* count, VkPhysicalDevice* list) {
  // The probe only asks for the count, never for the device list itself.
  EXPECT_EQ(list, nullptr);
  *count = g_fake->devices;
  return g_fake->enumerate;
}

TEST(VulkanProbe, AnswersFromTheInstanceAndAlwaysDestroysIt) {
  struct Case {
    const char* name;
    VkResult create, enumerate;
    std::uint32_t devices;
    bool expected;
    int destroyed;
  };
  const std::vector<Case> cases = {
      {"one device", VK_SUCCESS, VK_SUCCESS, 1, true, 1},
      {"three devices", VK_SUCCESS, VK_SUCCESS, 3, true, 1},
      {"zero devices", VK_SUCCESS, VK_SUCCESS, 0, false, 1},
      {"enumeration fails", VK_SUCCESS, VK_ERROR_INITIALIZATION_FAILED, 2, false, 1},
      {"incompatible driver", VK_ERROR_INCOMPATIBLE_DRIVER, VK_SUCCESS, 1, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fake f{c.create, c.enumerate, c.devices, 0, nullptr, {}, 0};
    g_fake = &f;
    EXPECT_EQ(settings::probe_vulkan({fake_create, fake_destroy, fake_enumerate}), c.expected);
    EXPECT_EQ(f.destroyed, c.destroyed);
    EXPECT_EQ(f.app_name, "Sayloom GPU Probe");
    // The probe requests the same application name and API version in every case.
    EXPECT_EQ(f.api_version, 4194304u);
  }
}

TEST(VulkanProbe, MissingEntryPointsGiveFalse) {
  Fake f;
  g_fake = &f;
  // Each call leaves out a different entry point; any missing one makes the probe answer false
  // before it calls create.
  EXPECT_FALSE(settings::probe_vulkan({nullptr, fake_destroy, fake_enumerate}));
  EXPECT_FALSE(settings::probe_vulkan({fake_create, nullptr, fake_enumerate}));
  EXPECT_FALSE(settings::probe_vulkan({fake_create, fake_destroy, nullptr}));
  EXPECT_EQ(f.app_name, "") << "no instance is created without all three";
}

// The real loader with the software driver this machine has (lavapipe).
TEST(VulkanProbe, RealLoaderFindsTheSoftwareDevice) {
  // The second call runs the whole probe again, so the answer is not cached from the first.
  EXPECT_TRUE(settings::detect_vulkan_gpu());
  EXPECT_TRUE(settings::detect_vulkan_gpu()) << "a second probe repeats the whole probe";
}

TEST(VulkanProbe, RealLoaderWithNoDriversGivesFalse) {
  ::setenv("VK_ICD_FILENAMES", "/nonexistent/icd.json", 1);
  ::setenv("VK_DRIVER_FILES", "/nonexistent/icd.json", 1);
  EXPECT_FALSE(settings::detect_vulkan_gpu());
}

}  // namespace
