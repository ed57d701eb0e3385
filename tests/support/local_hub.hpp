#pragma once
// A model hub on 127.0.0.1: serves "/{owner}/{name}/resolve/main/{file}" and the pointer texts
// under "/{owner}/{name}/raw/main/{file}", and can misbehave per file (a status other than 200, no
// Content-Length, no pointer, a wrong digest, a body cut short, a transfer held mid-way). While it
// lives SAYLOOM_MODEL_HUB_URL points at it.
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "support/local_server.hpp"

namespace testing_support {

struct HubFile {
  enum class Length {
    Sized,       // Content-Length given
    Chunked,     // chunked transfer encoding, no Content-Length
    UntilClose,  // neither: the body ends when the connection closes
  };
  enum class Pointer {
    Correct,      // "oid sha256:" with the content's digest
    Missing,      // 404 on the pointer address
    WrongDigest,  // a well-formed digest of other bytes
    Custom,       // pointer_text as given
  };

  std::string content;
  int status = 200;  // of the file address; the body is then a short text
  Length length = Length::Sized;
  Pointer pointer = Pointer::Correct;
  std::string pointer_text;                // for Pointer::Custom
  std::optional<std::size_t> cut_after;    // the connection drops after this many body bytes
  std::size_t chunk = 16 * 1024;           // bytes the server writes at a time
  bool hold_after_first_chunk = false;     // wait for release() after the first chunk
};

class LocalHub {
public:
  LocalHub();
  ~LocalHub();
  LocalHub(const LocalHub&) = delete;

  // Adds or replaces a file; may be called while the hub runs.
  void put(std::string_view repo, std::string_view file, HubFile spec);
  // A sized, correctly pointed file with this content.
  void put(std::string_view repo, std::string_view file, std::string content);

  std::string base_url() const { return server_.base_url(); }
  LocalServer& server() { return server_; }
  // GET requests that reached the file address (not the pointer) of repo/file.
  std::size_t file_requests(std::string_view repo, std::string_view file) const;
  std::size_t pointer_requests(std::string_view repo, std::string_view file) const;

  // For a file with hold_after_first_chunk: waits until its first chunk went out.
  bool wait_until_held(std::chrono::milliseconds timeout);
  // Lets every held transfer go on.
  void release();

  // 64 lower-case hex digits.
  static std::string sha256_hex(std::string_view data);
  // A pointer text as the hub writes it.
  static std::string pointer_for(std::string_view digest, std::size_t size);
  // Deterministic bytes that are not a repeating pattern.
  static std::string random_bytes(std::size_t n, unsigned seed);

private:
  std::optional<HubFile> find(const std::string& repo, const std::string& file) const;
  void serve_file(const httplib::Request& req, httplib::Response& res);
  void serve_pointer(const httplib::Request& req, httplib::Response& res);
  void hold_here();

  LocalServer server_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::map<std::string, HubFile> files_;  // "owner/name/file"
  bool held_ = false;
  bool released_ = false;
  std::optional<std::string> old_hub_url_;
};

}  // namespace testing_support
