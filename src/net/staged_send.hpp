#pragma once
// Sends a request and tells apart a failure before the reply's status arrived from one while its
// body was being read: the two reach the user with different texts.
#include <expected>
#include <string>

#include "net/http.hpp"

namespace net {

enum class FailureStage { Request, Body };

struct StagedFailure {
  FailureStage stage;
  std::string message;  // the HTTP client's description
  long status = 0;      // the reply's status when it had arrived (Body), else 0
};

std::expected<HttpResponse, StagedFailure> send_staged(const HttpRequest& req);

}  // namespace net
