#include <memory>

#include "shell/app_context.hpp"

namespace config {

std::shared_ptr<const shell::AppContext> generate_context() {
  auto ctx = std::make_shared<shell::AppContext>();
  ctx->identifier = "com.sayloom.app";
  ctx->product_name = "Sayloom";
  ctx->version = {0, 6, 9};
  ctx->deep_link_scheme = "sayloom";
  shell::WindowConfig main;
  main.label = "main";
  main.url = "index.html";
  main.title = "Sayloom";
  main.width = 900;
  main.height = 780;
  main.min_width = 700;
  main.min_height = 585;
  main.decorations = false;
  main.center = true;
  ctx->windows.push_back(main);
  return ctx;
}

}  // namespace config
