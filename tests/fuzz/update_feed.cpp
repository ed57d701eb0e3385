// The update feed's release description, from the network: read strictly, then offered or not
// against the running version, and its signature decoded as the download's check starts. What
// is accepted downloads over https with a signature.
#include "fuzz_input.hpp"
#include "updater/feed.hpp"
#include "updater/minisign.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const updater::Version running = *updater::Version::parse("0.6.9");
  const std::string_view body = fuzz::as_text(data, size);
  (void)updater::is_rfc3339(body);
  (void)updater::Version::parse(body);
  auto release = updater::read_release(body, updater::platform_key());
  if (!release) return 0;
  if (!release->url.starts_with("https://") || release->signature.empty()) __builtin_trap();
  if (release->pub_date && !updater::is_rfc3339(*release->pub_date)) __builtin_trap();
  (void)minisign::decode_signature(release->signature);
  (void)updater::offered(std::move(*release), running);
  return 0;
}
