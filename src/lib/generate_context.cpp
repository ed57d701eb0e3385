/*
 * Fills the application context the shell starts from: identity, version, updater, origins,
 * content policy, main window, file capability and embedded assets. build_inputs gathers the
 * origins from build-time macros and the embedded asset tables. generate_context turns any such
 * inputs into a context shared as const.
 */
#include <memory>

#include "settings_store/settings_store.hpp"
#include "shell/app_context.hpp"

#ifndef SAYLOOM_WEB_SERVICE_ORIGIN
// Each origin macro may be defined at build time; these defaults apply only when it is not.
#define SAYLOOM_WEB_SERVICE_ORIGIN "https://app.sayloom.com"
#endif
#ifndef SAYLOOM_MODEL_HOST_ORIGIN
#define SAYLOOM_MODEL_HOST_ORIGIN "https://models.sayloom.com"
#endif
#ifndef SAYLOOM_UPDATE_PUBLIC_KEY
#define SAYLOOM_UPDATE_PUBLIC_KEY ""
#endif
#ifndef SAYLOOM_IDENTITY_ORIGIN_BASE
#define SAYLOOM_IDENTITY_ORIGIN_BASE "sayloom.com"
#endif

namespace config {

ContextInputs build_inputs() {
  ContextInputs in;
  in.origins.model_host = SAYLOOM_MODEL_HOST_ORIGIN;
  // Adjacent literals join at compile time, so each identity origin is the base prefixed with its
  // own host label.
  in.origins.identity_signin = "https://identity." SAYLOOM_IDENTITY_ORIGIN_BASE;
  in.origins.identity_token = "https://securetoken." SAYLOOM_IDENTITY_ORIGIN_BASE;
  in.origins.identity_oauth = "https://oauth2." SAYLOOM_IDENTITY_ORIGIN_BASE;
  in.origins.cloud_functions = "https://functions." SAYLOOM_IDENTITY_ORIGIN_BASE;
  in.origins.web_service = SAYLOOM_WEB_SERVICE_ORIGIN;
  in.origins.asset_origin = "https://asset.localhost";
  in.assets = &shell::embedded_asset_tables();
  return in;
}

std::shared_ptr<const shell::AppContext> generate_context() { return generate_context(build_inputs()); }

std::shared_ptr<const shell::AppContext> generate_context(const ContextInputs& inputs) {
  auto ctx = std::make_shared<shell::AppContext>();
  ctx->identifier = "com.sayloom.app";
  ctx->product_name = "Sayloom";
  // The numeric version and the package's version string are written separately, so a change of
  // version touches both.
  ctx->version = {0, 6, 9};
  ctx->package = {"Sayloom", "0.6.9", "Sayloom", "Voice-to-text desktop application", "sayloom"};
  ctx->shell_version = "1.0.0";
  ctx->deep_link_scheme = "sayloom";
  // The double-braced names are left unexpanded in the endpoint.
  ctx->updater.endpoints = {inputs.origins.web_service + "/api/updates/{{target}}-{{arch}}/{{current_version}}"};
  ctx->updater.public_key = SAYLOOM_UPDATE_PUBLIC_KEY;
  ctx->origins = inputs.origins;
  ctx->content_security_policy = shell::configured_policy(inputs.origins);
  ctx->dev_url = "http://127.0.0.1:5173/";
  ctx->frontend_dist = "../dist";
  ctx->icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};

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

  // The file scope is the application's folder in the roaming data folder, not the backend's own.
  auto roaming = settings::roaming_dir();
  // With no roaming folder the capability gets an empty path.
  ctx->capability = shell::default_capability(roaming ? *roaming : std::filesystem::path());
  // The asset tables are copied into a set the context owns; without them the context's assets
  // keep their default.
  if (inputs.assets) ctx->assets = std::make_shared<shell::AssetSet>(*inputs.assets);
  return ctx;
}

}  // namespace config
