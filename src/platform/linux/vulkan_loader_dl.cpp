/*
 * Loads the Vulkan loader library with dlopen and wraps the handle so its symbols can be looked
 * up, closing the library when the wrapper is destroyed.
 */
#include <dlfcn.h>

#include "platform/vulkan_loader.hpp"

namespace platform {

namespace {
class DlLibrary : public VulkanLibrary {
public:
  explicit DlLibrary(void* h) : handle_(h) {}
  // Symbols taken from this library must not be used after the wrapper is destroyed.
  ~DlLibrary() override { dlclose(handle_); }
  void* symbol(const char* name) const override { return dlsym(handle_, name); }

private:
  void* handle_;
};
}  // namespace

std::expected<std::unique_ptr<VulkanLibrary>, std::string> open_vulkan_loader() {
  // RTLD_NOW resolves every symbol at load time; RTLD_LOCAL keeps them out of the global lookup.
  void* h = dlopen(kVulkanLoaderName, RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* err = dlerror();
    return std::unexpected(std::string(err ? err : "unknown error"));
  }
  return std::make_unique<DlLibrary>(h);
}

}  // namespace platform
