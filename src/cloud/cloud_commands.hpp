#pragma once
// The pages' direct backend commands: processing outside the pipeline, the list of cloud modes
// and the beta feedback form. Each blocks its runtime task for one request.
#include <string>
#include <vector>

#include "cloud/backend_records.hpp"
#include "cloud/process_response.hpp"
#include "core/app_error.hpp"
#include "net/http.hpp"
#include "shell/shell.hpp"

namespace cloud {

Result<ProcessResponse> send_for_processing(const shell::AppHandle& app, const std::string& raw_text,
                                            const std::string& mode, const std::string& llm_provider,
                                            const std::string& llm_model);

Result<net::HttpRequest> build_modes_request(const shell::AppHandle& app);
Result<std::vector<Mode>> run_modes_request(const net::HttpRequest& req);
Result<std::vector<Mode>> get_modes(const shell::AppHandle& app);

// The compact feedback body with sorted keys; no credential is attached.
net::HttpRequest build_feedback_request(const std::string& email, const std::string& name,
                                        const std::string& category, const std::string& subject,
                                        const std::string& description);
Result<BetaFeedbackResponse> run_feedback_request(const net::HttpRequest& req);
Result<BetaFeedbackResponse> submit_beta_feedback(const std::string& email, const std::string& name,
                                                  const std::string& category, const std::string& subject,
                                                  const std::string& description);

}  // namespace cloud
