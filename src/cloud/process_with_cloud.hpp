#pragma once
// Has the backend rewrite a text for the signed-in account.
#include <chrono>
#include <optional>
#include <string>

#include "cloud/process_response.hpp"
#include "core/app_error.hpp"
#include "net/http.hpp"
#include "shell/shell.hpp"

namespace cloud {

inline constexpr std::chrono::seconds kBackendLimit{30};

// The JSON body with sorted keys; "system_prompt" only when one is given.
std::string process_body(const std::string& text, const std::string& mode, const std::string& provider,
                         const std::string& model, const std::optional<std::string>& system_prompt,
                         const std::string& language);

// The prepared POST with the account credential, or the "Not authenticated" error.
Result<net::HttpRequest> build_process_request(const shell::AppHandle& app, const std::string& text,
                                               const std::string& mode, const std::string& provider,
                                               const std::string& model,
                                               const std::optional<std::string>& system_prompt,
                                               const std::optional<std::string>& language);

// Sends a prepared request and reads the reply; every failure is an AppError::Cloud.
Result<ProcessResponse> run_process_request(const net::HttpRequest& req);

Result<ProcessResponse> process_with_cloud(const shell::AppHandle& app, const std::string& text,
                                           const std::string& mode, const std::string& provider,
                                           const std::string& model, const std::optional<std::string>& system_prompt,
                                           const std::optional<std::string>& language);

}  // namespace cloud
