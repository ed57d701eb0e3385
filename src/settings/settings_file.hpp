#pragma once
// The settings file itself: read strictly into AppSettings (an unreadable file is kept aside, never
// overwritten), and written whole through a temporary file beside it and a rename. Where the file
// lives and how the running application loads and saves it is settings_store's business.
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/app_error.hpp"
#include "settings/app_settings.hpp"

namespace settings {

// How many unreadable settings files are kept aside ("settings.json.bad", then ".bad.1" and on).
inline constexpr std::size_t kKeptUnreadableCopies = 5;

// The record in the file at path. None when there is no file, or when it cannot be read or parsed:
// such a file is moved aside first. Each outcome is logged.
std::optional<AppSettings> read_settings_file(const std::filesystem::path& path);
// Writes the whole record to the file at path, or to the file its symbolic links end at (the links
// stay), through "settings.json.tmp" beside it. One write at a time.
Result<void> write_settings_file(const std::filesystem::path& path, const AppSettings& settings);

// Writes text to path through "<path>.tmp"-style temporary file beside it, flushed, then renamed.
// The temporary file is removed when the rename fails.
Result<void> write_file_atomically(const std::filesystem::path& target, const std::filesystem::path& tmp,
                                   std::string_view text);

}  // namespace settings
