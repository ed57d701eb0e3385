#pragma once
// An https update feed on loopback that never has an update (every check answers 204), for tests
// whose application would otherwise ask the built-in web service.
#include <memory>
#include <string>

namespace testing_support {

class NoUpdateFeed {
public:
  NoUpdateFeed();
  ~NoUpdateFeed();
  NoUpdateFeed(const NoUpdateFeed&) = delete;

  // The endpoint template, with the updater's {{target}}, {{arch}} and {{current_version}}.
  std::string endpoint() const;
  // The feed's certificate, which is its own CA: the updater's trust file for this feed.
  std::string ca_file() const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace testing_support
