#pragma once
// The installation identifier: a random UUID kept in "install_id" in the data folder, created on
// the first start and read back afterwards. Never fails: without a writable folder the identifier
// lives for this process only and is marked ephemeral.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace install_id {

struct InstallId {
  std::string id;
  bool ephemeral = false;
};

InstallId load_or_create();
// The same, rooted at an explicit local application-data folder (none: no such folder).
InstallId load_or_create_in(const std::optional<std::filesystem::path>& local_data_root);

// True for the standard UUID text forms: 32 hex digits, hyphenated 8-4-4-4-12, the hyphenated
// form in braces, and "urn:uuid:" + hyphenated; letters in either case.
bool parses_as_uuid(std::string_view text);
// A version-4 UUID from the system's random source, lower-case hyphenated.
std::string new_uuid_v4();

}  // namespace install_id
