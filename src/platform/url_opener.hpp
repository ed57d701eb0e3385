#pragma once
// Opens an address with the system's default handler (the user's browser for web addresses).
// The address travels as one argument to the handler program, never through a shell.
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class UrlOpener {
public:
  virtual ~UrlOpener() = default;
  // Success, or the opener's error text.
  virtual std::expected<void, std::string> open(const std::string& url) = 0;
};

// The desktop's own opener ("xdg-open" on Linux).
std::shared_ptr<UrlOpener> make_system_url_opener();

// The process-wide opener; the system one unless a test installed another.
void set_url_opener(std::shared_ptr<UrlOpener> opener);
std::shared_ptr<UrlOpener> url_opener();

// Records every address instead of opening it; answers with the scripted error when one is set.
class RecordingUrlOpener : public UrlOpener {
public:
  std::expected<void, std::string> open(const std::string& url) override;
  void fail_with(std::string error);
  std::vector<std::string> opened() const;

private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
  std::string error_;
};

}  // namespace platform
