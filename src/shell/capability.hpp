#pragma once
// The one capability of the application: which shell facility operations the pages may call,
// from which windows, and the folder the file facility may touch. Own commands are not checked here.
#include <expected>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct Capability {
  std::string identifier;
  std::vector<std::string> windows;                       // exact window labels
  std::set<std::string, std::less<>> granted;             // "facility.operation"
  std::filesystem::path file_scope;                       // allowed folder, everything below it included
};

// The compiled capability "default" with the file scope at the given folder.
Capability default_capability(std::filesystem::path file_scope);

// Every operation the shell's facilities know, granted or not ("window.maximize", …).
bool is_known_facility_operation(std::string_view facility, std::string_view operation);

// Refusal texts, naming the operation or the path.
std::string facility_not_found_text(std::string_view facility, std::string_view operation);
std::string facility_not_allowed_text(std::string_view facility, std::string_view operation);
std::string facility_not_supported_text(std::string_view facility, std::string_view operation);
std::string forbidden_path_text(std::string_view path);

// Admits a call when the operation is granted, the window is one of the capability's and the page
// is one of the embedded ones.
std::expected<void, std::string> check_facility_call(const Capability& cap, std::string_view window_label,
                                                     bool embedded_origin, std::string_view facility,
                                                     std::string_view operation);

// The resolved path when it lies in the file scope (symbolic links and ".." resolved first, and
// compared by whole components, so "/x/app-other" is not inside "/x/app"); else the forbidden-path text.
std::expected<std::filesystem::path, std::string> check_file_path(const Capability& cap, std::string_view path);

}  // namespace shell
