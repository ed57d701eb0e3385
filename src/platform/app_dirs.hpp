#pragma once
// Where the application's files live: the local data folder, the roaming folder read once for
// old settings and models, and the resource folder beside the executable.
#include <filesystem>
#include <optional>

namespace platform {

inline constexpr const char* kAppIdentifier = "com.sayloom.app";

// The user's local application-data folder ($XDG_DATA_HOME, else ~/.local/share); none without a home.
std::optional<std::filesystem::path> local_data_root();
// The user's roaming application-data folder ($XDG_CONFIG_HOME, else ~/.config).
std::optional<std::filesystem::path> roaming_data_root();
// The folder holding the running executable (its resources sit beside it).
std::filesystem::path resource_dir();

}  // namespace platform
