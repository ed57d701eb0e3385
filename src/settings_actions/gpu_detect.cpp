/*
 * Opens the Vulkan loader, looks up the instance create, instance destroy and device enumeration
 * entry points, and hands them to probe_vulkan. The probe builds a bare Vulkan 1.0 instance with
 * no layers or extensions and asks only for the physical-device count. It then destroys the
 * instance and reports whether the count was above zero. Each failing step logs a warning and
 * yields false.
 */
#include "settings_actions/gpu_detect.hpp"

#include "logging/logger.hpp"
#include "platform/vulkan_loader.hpp"

namespace settings {

namespace {
const logging::Target log{"sayloom_lib::settings"};
}  // namespace

bool probe_vulkan(const VulkanProbeApi& api) {
  const char* lib = platform::kVulkanLoaderName;
  // All three pointers are checked before an instance is created, so one is never created without
  // a way to destroy it.
  if (!api.create_instance) {
    log()->warn("[GPU Detect] vkCreateInstance not found in {}", lib);
    return false;
  }
  if (!api.destroy_instance) {
    log()->warn("[GPU Detect] vkDestroyInstance not found in {}", lib);
    return false;
  }
  if (!api.enumerate_physical_devices) {
    log()->warn("[GPU Detect] vkEnumeratePhysicalDevices not found in {}", lib);
    return false;
  }
  VkApplicationInfo app{};
  app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  app.pNext = nullptr;
  app.pApplicationName = "Sayloom GPU Probe";
  app.applicationVersion = 0;
  app.pEngineName = nullptr;
  app.engineVersion = 0;
  app.apiVersion = 1u << 22;  // 1.0.0
  VkInstanceCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  info.pNext = nullptr;
  info.flags = 0;
  info.pApplicationInfo = &app;
  info.enabledLayerCount = 0;
  info.ppEnabledLayerNames = nullptr;
  info.enabledExtensionCount = 0;
  info.ppEnabledExtensionNames = nullptr;

  VkInstance instance = VK_NULL_HANDLE;
  const VkResult created = api.create_instance(&info, nullptr, &instance);
  // A success result with a null handle is also treated as failure.
  if (created != VK_SUCCESS || instance == VK_NULL_HANDLE) {
    log()->warn("[GPU Detect] vkCreateInstance failed (result={})", static_cast<int>(created));
    return false;
  }
  std::uint32_t count = 0;
  // A null device array asks only for the count.
  const VkResult listed = api.enumerate_physical_devices(instance, &count, nullptr);
  const bool found = listed == VK_SUCCESS && count > 0;
  if (found) log()->info("[GPU Detect] Vulkan reports {} physical device(s)", count);
  else log()->warn("[GPU Detect] No Vulkan physical devices found (result={}, count={})", static_cast<int>(listed), count);
  // Destroyed on both outcomes, after the count has been read.
  api.destroy_instance(instance, nullptr);
  return found;
}

bool detect_vulkan_gpu() {
  auto lib = platform::open_vulkan_loader();
  if (!lib) {
    log()->warn("[GPU Detect] {} not found: {}", platform::kVulkanLoaderName, lib.error());
    return false;
  }
  VulkanProbeApi api;
  api.create_instance = reinterpret_cast<PFN_vkCreateInstance>((*lib)->symbol("vkCreateInstance"));
  api.destroy_instance = reinterpret_cast<PFN_vkDestroyInstance>((*lib)->symbol("vkDestroyInstance"));
  api.enumerate_physical_devices =
      reinterpret_cast<PFN_vkEnumeratePhysicalDevices>((*lib)->symbol("vkEnumeratePhysicalDevices"));
  // The probe runs while lib is still in scope.
  return probe_vulkan(api);
}

}  // namespace settings
