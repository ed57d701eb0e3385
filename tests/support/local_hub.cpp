/*
 * Serves files over a LocalServer in the shape of a model hub, with each file's misbehaviour taken
 * from its HubFile spec. put stores specs under "repo/file" keys guarded by mutex_. Each request
 * copies its spec out through find, so a later put does not change a transfer that is already
 * running. serve_file streams the content according to its Length, cut and hold settings, and
 * serve_pointer writes a pointer text. hold_here, wait_until_held and release use mutex_ and cv_
 * to pause a transfer. While the hub lives, SAYLOOM_MODEL_HUB_URL holds its address.
 */
#include "support/local_hub.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>

namespace testing_support {

namespace {

constexpr const char* kHubUrlVar = "SAYLOOM_MODEL_HUB_URL";
// Capture group 1 is "owner/name"; the "(.+)" appended in the routes is group 2, the file path.
constexpr const char* kRepo = "([^/]+/[^/]+)";

std::string key_of(std::string_view repo, std::string_view file) {
  return std::string(repo) + "/" + std::string(file);
}

// Writes content[offset, offset + n) unless the cut point is reached; false ends the connection.
bool write_part(httplib::DataSink& sink, const std::string& content, std::size_t offset, std::size_t n,
                std::optional<std::size_t> cut_after) {
  // Example with 40 KiB of content, the 16 KiB default chunk and cut_after 20000: offset 0 writes
  // 16384 bytes, offset 16384 writes min(16384, 3616) = 3616 bytes, and offset 20000 returns
  // false, which drops the connection.
  if (cut_after) {
    if (offset >= *cut_after) return false;
    n = std::min(n, *cut_after - offset);
  }
  return sink.write(content.data() + offset, n);
}

}  // namespace

LocalHub::LocalHub() {
  server_.server().Get(std::string("/") + kRepo + "/resolve/main/(.+)",
                       [this](const httplib::Request& req, httplib::Response& res) { serve_file(req, res); });
  server_.server().Get(std::string("/") + kRepo + "/raw/main/(.+)",
                       [this](const httplib::Request& req, httplib::Response& res) { serve_pointer(req, res); });
  server_.start();
  // Keeps any earlier value so the destructor can restore it, or unset the variable when there was
  // none.
  if (const char* v = std::getenv(kHubUrlVar)) old_hub_url_ = v;
  ::setenv(kHubUrlVar, base_url().c_str(), 1);
}

LocalHub::~LocalHub() {
  // Releasing first lets a handler waiting in hold_here return, so stop() does not sit through the
  // 20-second hold.
  release();
  server_.stop();
  if (old_hub_url_) ::setenv(kHubUrlVar, old_hub_url_->c_str(), 1);
  else ::unsetenv(kHubUrlVar);
}

void LocalHub::put(std::string_view repo, std::string_view file, HubFile spec) {
  std::lock_guard lock(mutex_);
  // Replaces any earlier spec stored under the same key.
  files_[key_of(repo, file)] = std::move(spec);
}

void LocalHub::put(std::string_view repo, std::string_view file, std::string content) {
  HubFile f;
  f.content = std::move(content);
  put(repo, file, std::move(f));
}

std::optional<HubFile> LocalHub::find(const std::string& repo, const std::string& file) const {
  std::lock_guard lock(mutex_);
  auto it = files_.find(key_of(repo, file));
  if (it == files_.end()) return std::nullopt;
  // Returns a copy, so the handler reads the spec without holding the lock.
  return it->second;
}

void LocalHub::serve_file(const httplib::Request& req, httplib::Response& res) {
  auto found = find(req.matches[1], req.matches[2]);
  if (!found) {
    res.status = 404;
    res.set_content("Entry not found", "text/plain");
    return;
  }
  if (found->status != 200) {
    res.status = found->status;
    res.set_content("refused by the test hub", "text/plain");
    return;
  }
  // The provider lambdas are stored and called by httplib after this handler returns, so they
  // share ownership of one copy of the spec.
  auto f = std::make_shared<HubFile>(std::move(*found));
  auto first_chunk_sent = [this, f](std::size_t offset) {
    // Offset 0 identifies the first chunk; the hold blocks this server thread only after those
    // bytes were handed to the sink.
    if (f->hold_after_first_chunk && offset == 0) hold_here();
  };
  const std::string type = "application/octet-stream";
  switch (f->length) {
    case HubFile::Length::Sized:
      res.set_content_provider(f->content.size(), type,
                               [f, first_chunk_sent](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 const std::size_t n = std::min(length, f->chunk);
                                 if (!write_part(sink, f->content, offset, n, f->cut_after)) return false;
                                 first_chunk_sent(offset);
                                 return true;
                               });
      break;
    case HubFile::Length::Chunked:
    case HubFile::Length::UntilClose: {
      auto provider = [f, first_chunk_sent](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= f->content.size()) {
          if (f->cut_after) return false;  // a cut that lies past the end still drops the connection
          sink.done();
          return true;
        }
        const std::size_t n = std::min(f->chunk, f->content.size() - offset);
        if (!write_part(sink, f->content, offset, n, f->cut_after)) return false;
        first_chunk_sent(offset);
        return true;
      };
      if (f->length == HubFile::Length::Chunked) res.set_chunked_content_provider(type, provider);
      else res.set_content_provider(type, provider);
      break;
    }
  }
}

void LocalHub::serve_pointer(const httplib::Request& req, httplib::Response& res) {
  auto found = find(req.matches[1], req.matches[2]);
  if (!found || found->pointer == HubFile::Pointer::Missing) {
    res.status = 404;
    res.set_content("Entry not found", "text/plain");
    return;
  }
  std::string text;
  switch (found->pointer) {
    case HubFile::Pointer::Correct: text = pointer_for(sha256_hex(found->content), found->content.size()); break;
    case HubFile::Pointer::WrongDigest:
      // Hashing the content with extra bytes appended gives a well-formed digest that cannot
      // match, while the size still equals the real content size.
      text = pointer_for(sha256_hex(found->content + "other bytes"), found->content.size());
      break;
    case HubFile::Pointer::Custom: text = found->pointer_text; break;
    // Missing was already answered with 404 above; this case only completes the switch.
    case HubFile::Pointer::Missing: break;
  }
  res.set_content(text, "text/plain; charset=utf-8");
}

void LocalHub::hold_here() {
  std::unique_lock lock(mutex_);
  held_ = true;
  // Wakes wait_until_held. held_ and released_ are never reset, so after one release() any later
  // hold returns at once.
  cv_.notify_all();
  // Bounded, so a test that forgets to release cannot hang the suite.
  cv_.wait_for(lock, std::chrono::seconds(20), [&] { return released_; });
}

bool LocalHub::wait_until_held(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // Returns false when the timeout passes before any transfer reached its hold.
  return cv_.wait_for(lock, timeout, [&] { return held_; });
}

void LocalHub::release() {
  std::lock_guard lock(mutex_);
  released_ = true;
  cv_.notify_all();
}

std::size_t LocalHub::file_requests(std::string_view repo, std::string_view file) const {
  // The path is compared exactly, and recorded paths carry no query, so a query string does not
  // affect the count.
  const std::string path = "/" + std::string(repo) + "/resolve/main/" + std::string(file);
  auto reqs = server_.requests();
  return std::count_if(reqs.begin(), reqs.end(), [&](const ReceivedRequest& r) { return r.path == path; });
}

std::size_t LocalHub::pointer_requests(std::string_view repo, std::string_view file) const {
  const std::string path = "/" + std::string(repo) + "/raw/main/" + std::string(file);
  auto reqs = server_.requests();
  return std::count_if(reqs.begin(), reqs.end(), [&](const ReceivedRequest& r) { return r.path == path; });
}

std::string LocalHub::sha256_hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < len; ++i) {
    // High nibble first, so byte 0xa5 becomes "a5"; SHA-256's 32 bytes give 64 characters.
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 15]);
  }
  return out;
}

std::string LocalHub::pointer_for(std::string_view digest, std::size_t size) {
  return "version https://git-lfs.github.com/spec/v1\noid sha256:" + std::string(digest) + "\nsize " +
         std::to_string(size) + "\n";
}

std::string LocalHub::random_bytes(std::size_t n, unsigned seed) {
  // The same seed always gives the same bytes; each character is the low byte of one generator
  // output.
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(gen() & 0xff);
  return out;
}

}  // namespace testing_support
