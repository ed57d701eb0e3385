#pragma once
// The pure pieces shared by the asset build tool and the running shell: Brotli streams, the
// SHA-256 policy sources of scripts, inline-script extraction and the key hash of the asset map.
// Depends on nothing of the application so the build tool can compile it on its own.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::assets {

std::string brotli_compress(std::string_view bytes);
// Nothing when the stream is not a complete, valid Brotli stream.
std::optional<std::string> brotli_decompress(std::string_view stream);

// "'sha256-<Base64 of the SHA-256 digest>'", a quoted policy source.
std::string sha256_source(std::string_view bytes);

// The bodies of the page's inline scripts (script elements without a src attribute), in order.
std::vector<std::string> inline_scripts(std::string_view html);

// FNV-1a over the key, mixed with the seed; the map's slot is hash % slot count.
std::uint64_t key_hash(std::string_view key, std::uint64_t seed);

}  // namespace shell::assets
