/*
 * Formats an AppError for display and for JSON: each kind's prefix is followed by the error's
 * payload, and the JSON form of an error is that same display string.
 */
#include "core/app_error.hpp"

#include <nlohmann/json.hpp>

namespace {
const char* prefix(AppErrorKind k) {
  switch (k) {
    case AppErrorKind::Audio: return "Audio error: ";
    case AppErrorKind::Whisper: return "Whisper error: ";
    case AppErrorKind::Parakeet: return "Parakeet error: ";
    // The one prefix without ": ", matching display, which shows it alone and drops the payload.
    case AppErrorKind::ModelNotLoaded: return "Model not loaded";
    case AppErrorKind::ModelDownload: return "Model download failed: ";
    case AppErrorKind::Recording: return "Recording error: ";
    case AppErrorKind::Paste: return "Paste error: ";
    case AppErrorKind::Hotkey: return "Hotkey error: ";
    case AppErrorKind::Io: return "IO error: ";
    case AppErrorKind::Network: return "Network error: ";
    case AppErrorKind::Auth: return "Auth error: ";
    case AppErrorKind::Cloud: return "Cloud error: ";
    case AppErrorKind::Provider: return "Provider error: ";
    case AppErrorKind::Settings: return "Settings error: ";
  }
  // Reached only for a value outside the listed kinds, so display gives just the payload.
  return "";
}
}  // namespace

std::string AppError::display() const {
  if (kind_ == AppErrorKind::ModelNotLoaded) return prefix(kind_);
  return std::string(prefix(kind_)) + payload_;
}

std::string AppError::io_message(const std::error_code& ec) {
  // Operating-system and generic codes get their number appended, so a code of value 2 reads
  // "<message> (os error 2)"; other categories give the message alone.
  if (ec.category() == std::system_category() || ec.category() == std::generic_category())
    return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
  return ec.message();
}

void to_json(nlohmann::json& j, const AppError& e) { j = e.display(); }
