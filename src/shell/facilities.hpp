#pragma once
// The shell facilities the pages call directly (version, file access, OS information, …), routed
// after the capability check. Facilities that need the desktop (windows, clipboard) are added by
// the GTK shell; every known operation without an implementation answers "not supported".
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/capability.hpp"

namespace shell {

struct AppContext;

// Messages of one call to the page while it runs (download progress); any thread. Messages and
// answers reach the page with their keys in the order they hold them.
using FacilityChannel = std::function<void(const nlohmann::ordered_json& message)>;

struct FacilityCall {
  std::string window_label;
  bool embedded_origin = false;
  std::string facility;
  std::string operation;
  nlohmann::json args;
  FacilityChannel channel;  // empty when the page passed none
};

using FacilityAnswer = std::expected<nlohmann::ordered_json, std::string>;
using FacilityHandler = std::function<FacilityAnswer(const FacilityCall&)>;
// Called exactly once, on any thread.
using FacilityReply = std::function<void(FacilityAnswer)>;
// Long operations (network, installation) answer later, off the main thread.
using AsyncFacilityHandler = std::function<void(const FacilityCall&, FacilityReply)>;

class FacilityRouter {
public:
  void add(const std::string& facility, const std::string& operation, FacilityHandler handler);
  void add_async(const std::string& facility, const std::string& operation, AsyncFacilityHandler handler);
  // Checks the call against the capability, then runs the operation; a synchronous one answers
  // before this returns.
  void call(const Capability& cap, const FacilityCall& c, const FacilityReply& reply) const;
  // For synchronous operations only (an asynchronous one answers "not supported" here).
  FacilityAnswer call(const Capability& cap, const FacilityCall& c) const;

private:
  std::map<std::string, FacilityHandler, std::less<>> handlers_;
  std::map<std::string, AsyncFacilityHandler, std::less<>> async_handlers_;
};

// The operations that need no desktop: application information, file access inside the scope,
// OS information and event subscription (the page keeps its listeners itself).
void add_portable_facilities(FacilityRouter& router, std::shared_ptr<const AppContext> context);

}  // namespace shell
