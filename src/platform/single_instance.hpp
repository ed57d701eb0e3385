#pragma once
// One running instance per user: the first launch takes the instance slot and listens; a later
// launch hands its arguments and working folder to it and ends. Backed by a Unix socket in the
// user's runtime folder.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/app_error.hpp"

namespace platform {

struct Launch {
  std::vector<std::string> args;  // argv[1..]
  std::string cwd;
};

class SingleInstance {
public:
  virtual ~SingleInstance() = default;
  // Starts delivering the launches forwarded by later instances, each on the listener's own thread.
  virtual void listen(std::function<void(Launch)> on_launch) = 0;
};

struct InstanceClaim {
  // Set when this process is the first instance; null when the launch was handed to a running one.
  std::unique_ptr<SingleInstance> primary;
};

// The folder holding the slot: "$XDG_RUNTIME_DIR/com.sayloom.app", else a private folder under /tmp.
Result<std::filesystem::path> instance_folder();
// Takes the slot in `folder`, or forwards `launch` to the instance that holds it. An error when the
// folder is unusable or a running instance did not take the launch.
Result<InstanceClaim> claim_instance(const std::filesystem::path& folder, const Launch& launch);

}  // namespace platform
