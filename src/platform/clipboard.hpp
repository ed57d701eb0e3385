#pragma once
// The desktop's clipboard, text only.
#include <expected>
#include <memory>
#include <string>

namespace platform {

class Clipboard {
public:
  virtual ~Clipboard() = default;
  // The clipboard's text; an error text when it holds none or cannot be read.
  virtual std::expected<std::string, std::string> read_text() = 0;
  virtual std::expected<void, std::string> write_text(const std::string& text) = 0;
};

// The X11 CLIPBOARD selection, owned and served by a thread of ours for as long as we hold it
// (nothing else keeps it alive where no clipboard manager runs). Null without a display.
std::shared_ptr<Clipboard> x11_clipboard();

}  // namespace platform
