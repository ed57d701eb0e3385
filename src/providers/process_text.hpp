#pragma once
// Rewrites one transcript by a processing mode through OpenAI, Anthropic or the backend.
#include <optional>
#include <string>

#include "core/app_error.hpp"
#include "providers/processing_result.hpp"
#include "shell/shell.hpp"

namespace providers {

// Blocks its (runtime) thread for the one request; writes no log line of its own.
Result<ProcessingResult> process_text(const shell::AppHandle& app, const std::string& provider,
                                      const std::string& mode, const std::string& text,
                                      const std::optional<std::string>& language);

}  // namespace providers
