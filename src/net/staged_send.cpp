/*
 * Wraps send_streaming so that a failure records whether the response head had arrived.
 * head_arrived picks Body over Request and status keeps the head's code; on success the collected
 * chunks become the body.
 */
#include "net/staged_send.hpp"

namespace net {

std::expected<HttpResponse, StagedFailure> send_staged(const HttpRequest& req) {
  bool head_arrived = false;
  long status = 0;
  std::string body;
  auto on_head = [&](const HttpResponse& head) {
    head_arrived = true;
    status = head.status;
    return true;
  };
  auto on_body = [&](std::string_view chunk, std::int64_t) {
    body.append(chunk);
    return true;
  };
  auto r = send_streaming(req, on_head, on_body);
  if (!r) {
    return std::unexpected(
        StagedFailure{head_arrived ? FailureStage::Body : FailureStage::Request, r.error().payload(), status});
  }
  r->body = std::move(body);
  return std::move(*r);
}

}  // namespace net
