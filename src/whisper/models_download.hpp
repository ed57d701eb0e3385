#pragma once
// The Whisper model download: one file from the model hub, streamed into a temporary file beside the
// final one while being hashed, checked against the SHA-256 of the hub's pointer text when it can be
// fetched, then renamed into place. The hub mechanics are shared with the Parakeet download.
#include <optional>
#include <string>
#include <string_view>

#include "core/app_error.hpp"
#include "net/model_hub.hpp"
#include "settings/model_kinds.hpp"
#include "shell/shell.hpp"

namespace whisper::models {

using model_hub::fetch_expected_sha256;
using model_hub::hub_base_url;
using model_hub::hub_file_url;
using model_hub::hub_pointer_url;
using model_hub::kBuiltInModelHubUrl;
using model_hub::kModelHubUrlVar;
using model_hub::parse_pointer_sha256;

inline constexpr const char* kWhisperRepo = "larkspur/whisper.cpp";

std::string model_download_url(WhisperModelType m);

// "Checksum mismatch for {}. Expected: {}..., got: {}..." with both digests cut to 16 characters.
std::string checksum_mismatch_text(std::string_view name, std::string_view expected, std::string_view actual);

// The body of the command "download_model": the model file's path.
Result<std::string> download_model_file(const shell::AppHandle& app, WhisperModelType m);

}  // namespace whisper::models
