/*
 * Runs a cpp-httplib server, plain or TLS, on a loopback port in its own thread and records every
 * request it routes. Both constructors install the recording hook through record_requests.
 * requests_ is guarded by mutex_, and cv_ wakes wait_for_requests whenever a request is added.
 * Handlers go on server() before start(), which binds, starts the listening thread and blocks
 * until the server runs.
 */
#include "support/local_server.hpp"

#include <strings.h>

namespace testing_support {

std::string ReceivedRequest::header(const std::string& name) const {
  for (const auto& [n, v] : headers)
    if (strcasecmp(n.c_str(), name.c_str()) == 0) return v;
  return {};
}

LocalServer::LocalServer() : server_(std::make_unique<httplib::Server>()) { record_requests(); }

LocalServer::LocalServer(const std::filesystem::path& certificate, const std::filesystem::path& key)
    : server_(std::make_unique<httplib::SSLServer>(certificate.c_str(), key.c_str())), tls_(true) {
  record_requests();
}

void LocalServer::record_requests() {
  // Recorded before the reply is written, so a client that has its reply always finds its request here.
  server_->set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) {
    ReceivedRequest r;
    r.method = req.method;
    r.path = req.path;
    // The query is everything after the first '?' in the target, and stays empty when there is
    // none.
    auto q = req.target.find('?');
    if (q != std::string::npos) r.query = req.target.substr(q + 1);
    for (const auto& [n, v] : req.headers) r.headers.emplace_back(n, v);
    r.body = req.body;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(std::move(r));
    }
    // Notifies after the lock is released, so woken waiters can take it at once.
    cv_.notify_all();
  });
}

LocalServer::~LocalServer() { stop(); }

void LocalServer::start() {
  // Binding to any port lets the system pick a free one; it is kept for port() and base_url().
  port_ = server_->bind_to_any_port("127.0.0.1");
  // The polling loop that follows returns only once the server is listening, so a request sent
  // right after start() is accepted.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void LocalServer::stop() {
  // The joinable check lets stop() run more than once: the destructor calls it again, and a server
  // that was never started has nothing to stop.
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

std::string LocalServer::base_url() const {
  return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
}

std::vector<ReceivedRequest> LocalServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool LocalServer::wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, timeout, [&] { return requests_.size() >= n; });
}

}  // namespace testing_support
