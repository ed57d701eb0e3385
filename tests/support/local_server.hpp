#pragma once
// A real HTTP server on 127.0.0.1 (cpp-httplib) on a free port, running on its own thread, standing
// in for the model hub, the backend, OpenAI and Anthropic. Every request it receives is recorded.
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

struct ReceivedRequest {
  std::string method;
  std::string path;  // without the query
  std::string query;
  std::vector<std::pair<std::string, std::string>> headers;  // as received
  std::string body;
  std::string header(const std::string& name) const;  // case-insensitive, first match
};

class LocalServer {
public:
  LocalServer();
  // An https server with this certificate and key (PEM files).
  LocalServer(const std::filesystem::path& certificate, const std::filesystem::path& key);
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;

  // Register handlers before start(), on the underlying server.
  httplib::Server& server() { return *server_; }
  void start();
  void stop();

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" (https for a TLS server)
  std::string base_url() const;
  std::vector<ReceivedRequest> requests() const;
  // Waits until at least n requests arrived.
  bool wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const;

private:
  void record_requests();
  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::vector<ReceivedRequest> requests_;
};

}  // namespace testing_support
