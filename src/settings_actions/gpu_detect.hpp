#pragma once
// Whether this machine can create a Vulkan instance that lists at least one physical device.
#include <vulkan/vulkan.h>

namespace settings {

// Repeats the whole probe on every call; false for every failure. Logs under sayloom_lib::settings.
bool detect_vulkan_gpu();

// The three entry points the probe needs (any may be missing).
struct VulkanProbeApi {
  PFN_vkCreateInstance create_instance = nullptr;
  PFN_vkDestroyInstance destroy_instance = nullptr;
  PFN_vkEnumeratePhysicalDevices enumerate_physical_devices = nullptr;
};
// The probe over given entry points (tests pass fakes).
bool probe_vulkan(const VulkanProbeApi& api);

}  // namespace settings
