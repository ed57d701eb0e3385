#pragma once
// The system's Vulkan loader, opened by name; its symbols looked up one by one.
#include <expected>
#include <memory>
#include <string>

namespace platform {

inline constexpr const char* kVulkanLoaderName = "libvulkan.so.1";

class VulkanLibrary {
public:
  virtual ~VulkanLibrary() = default;
  virtual void* symbol(const char* name) const = 0;  // null when missing
};

// The opened loader, or the operating system's error text.
std::expected<std::unique_ptr<VulkanLibrary>, std::string> open_vulkan_loader();

}  // namespace platform
