/*
 * Builds the pages' content-security policy and, for each page load, rewrites the page and its
 * policy together. prepare_page swaps every nonce placeholder in the HTML for a fresh value and
 * parses the policy into directives. It then adds the nonces and script hashes to "script-src" and
 * "style-src" and joins the directives back into one line. Parsing drops empty pieces, so the
 * returned policy uses single spaces and "; " between directives.
 */
#include "shell/content_policy.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace shell {

// Origins are joined by single spaces in a fixed order; an empty origin leaves a doubled space,
// which parse drops later.
std::string configured_policy(const WebOrigins& o) {
  return "default-src 'self'; connect-src 'self' " + o.model_host + " " + o.identity_signin + " " + o.identity_token +
         " " + o.identity_oauth + " " + o.cloud_functions + " " + o.web_service + "; img-src 'self' asset: " +
         o.asset_origin + "; style-src 'self' 'unsafe-inline'";
}

namespace {

using Directive = std::pair<std::string, std::vector<std::string>>;

// Drops empty pieces: split(" a  b", " ") gives "a" and "b", and an empty input gives no pieces.
std::vector<std::string> split(std::string_view s, std::string_view sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t pos = s.find(sep, start);
    std::string part(s.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start));
    if (!part.empty()) out.push_back(std::move(part));
    if (pos == std::string_view::npos) break;
    start = pos + sep.size();
  }
  return out;
}

std::vector<Directive> parse(std::string_view policy) {
  std::vector<Directive> out;
  for (auto& d : split(policy, ";")) {
    auto words = split(d, " ");
    if (words.empty()) continue;
    // The first word is the directive name and the rest are its sources; names are kept as written
    // and duplicate directives are not merged.
    Directive dir{words[0], {words.begin() + 1, words.end()}};
    out.push_back(std::move(dir));
  }
  return out;
}

std::string join(const std::vector<Directive>& dirs) {
  std::string out;
  for (const auto& [name, sources] : dirs) {
    if (!out.empty()) out += "; ";
    out += name;
    for (const auto& s : sources) out += " " + s;
  }
  return out;
}

// Each occurrence gets its own nonce, in document order. The search resumes just past the inserted
// nonce, so replaced text is never scanned again; nonces.back() exists in the step because the
// body always pushes first.
std::vector<std::string> replace_placeholders(std::string& html, std::string_view placeholder,
                                              const std::function<std::string()>& new_nonce) {
  std::vector<std::string> nonces;
  for (std::size_t pos = html.find(placeholder); pos != std::string::npos;
       pos = html.find(placeholder, pos + nonces.back().size())) {
    nonces.push_back(new_nonce());
    html.replace(pos, placeholder.size(), nonces.back());
  }
  return nonces;
}

void extend(std::vector<Directive>& dirs, const std::string& name, const std::vector<std::string>& nonces,
            const std::vector<std::string>& hashes) {
  if (nonces.empty() && hashes.empty()) return;
  auto it = std::find_if(dirs.begin(), dirs.end(), [&](const Directive& d) { return d.first == name; });
  // A missing directive is appended at the end; under CSP it then overrides default-src, so 'self'
  // is added once to keep the page's own files loading. Nothing is created when there is nothing
  // to add.
  if (it == dirs.end()) it = dirs.insert(dirs.end(), Directive{name, {}});
  auto& sources = it->second;
  if (std::find(sources.begin(), sources.end(), "'self'") == sources.end()) sources.push_back("'self'");
  for (const auto& n : nonces) sources.push_back("'nonce-" + n + "'");
  for (const auto& h : hashes) sources.push_back(h);
}

}  // namespace

PreparedPage prepare_page(std::string html, std::string_view policy, const std::vector<std::string>& global_script_hashes,
                          const std::vector<std::string>& inline_script_hashes,
                          const std::function<std::string()>& new_nonce) {
  const auto script_nonces = replace_placeholders(html, kScriptNoncePlaceholder, new_nonce);
  const auto style_nonces = replace_placeholders(html, kStyleNoncePlaceholder, new_nonce);
  auto dirs = parse(policy);
  std::vector<std::string> script_hashes = global_script_hashes;
  script_hashes.insert(script_hashes.end(), inline_script_hashes.begin(), inline_script_hashes.end());
  extend(dirs, "script-src", script_nonces, script_hashes);
  extend(dirs, "style-src", style_nonces, {});
  return {std::move(html), join(dirs)};
}

std::string random_nonce() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("the system's random generator failed");
  unsigned char b64[32];
  // The 16 bytes encode to 24 Base64 characters including padding. EVP_EncodeBlock also writes a
  // terminating NUL, which the 32-byte buffer holds and n excludes.
  const int n = EVP_EncodeBlock(b64, bytes, sizeof bytes);
  return std::string(reinterpret_cast<char*>(b64), n);
}

}  // namespace shell
