/*
 * Implements Brotli compression and decompression, SHA-256 policy sources, inline-script
 * extraction and the asset-map key hash. Everything works on byte strings, and failures are
 * reported by an empty string or an empty optional rather than by an error type.
 */
#include "shell/asset_pack.hpp"

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cctype>

namespace shell::assets {

std::string brotli_compress(std::string_view bytes) {
  // Allocates the library's worst-case size plus slack, then trims to the real size. On failure an
  // empty string is returned.
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  std::size_t out_size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const uint8_t*>(bytes.data()), &out_size,
                             reinterpret_cast<uint8_t*>(out.data())))
    return {};
  out.resize(out_size);
  return out;
}

std::optional<std::string> brotli_decompress(std::string_view stream) {
  BrotliDecoderState* st = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!st) return std::nullopt;
  std::string out;
  std::size_t avail_in = stream.size();
  const uint8_t* next_in = reinterpret_cast<const uint8_t*>(stream.data());
  BrotliDecoderResult r;
  // Decodes in 16 KiB chunks, appending each filled part, for as long as the decoder reports that
  // it needs more room for output.
  do {
    uint8_t buf[16384];
    std::size_t avail_out = sizeof buf;
    uint8_t* next_out = buf;
    r = BrotliDecoderDecompressStream(st, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<char*>(buf), sizeof buf - avail_out);
  } while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(st);
  // A stream that is truncated, corrupt, or followed by extra bytes (avail_in not zero) is
  // rejected.
  if (r != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
  return out;
}

std::string sha256_source(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  unsigned char b64[64];
  // The 32-byte digest becomes 44 Base64 characters, which fits the 64-byte buffer together with
  // its terminator.
  const int n = EVP_EncodeBlock(b64, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), n) + "'";
}

namespace {
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}
// Checks the attributes text case-insensitively for "src" preceded by whitespace and followed,
// after optional spaces, by "=". For example, " SRC = x" matches, but "data-src=x" does not,
// because "src" there follows "-".
bool has_src_attribute(std::string_view tag) {
  const std::string t = lower(tag);
  for (std::size_t pos = t.find("src"); pos != std::string::npos; pos = t.find("src", pos + 1)) {
    const bool starts = pos > 0 && std::isspace(static_cast<unsigned char>(t[pos - 1]));
    std::size_t after = pos + 3;
    while (after < t.size() && std::isspace(static_cast<unsigned char>(t[after]))) ++after;
    if (starts && after < t.size() && t[after] == '=') return true;
  }
  return false;
}
}  // namespace

std::vector<std::string> inline_scripts(std::string_view html) {
  std::vector<std::string> out;
  // Lowering one byte at a time keeps the length unchanged, so offsets found in low are also valid
  // in html.
  const std::string low = lower(html);
  std::size_t pos = 0;
  while ((pos = low.find("<script", pos)) != std::string::npos) {
    const std::size_t tag_end = low.find('>', pos);
    if (tag_end == std::string::npos) break;
    const std::size_t close = low.find("</script", tag_end);
    if (close == std::string::npos) break;
    // The offset of 7 skips "<script" to reach the attributes, and close + 8 skips "</script". A
    // missing ">" or closing tag ends the scan.
    if (!has_src_attribute(html.substr(pos + 7, tag_end - pos - 7)))
      out.emplace_back(html.substr(tag_end + 1, close - tag_end - 1));
    pos = close + 8;
  }
  return out;
}

std::uint64_t key_hash(std::string_view key, std::uint64_t seed) {
  std::uint64_t h = 0xcbf29ce484222325ULL ^ (seed * 0x9e3779b97f4a7c15ULL);
  for (unsigned char c : key) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  // Folds the high bits into the low ones so that hash % slot count depends on more than the last
  // bytes mixed in.
  h ^= h >> 29;
  return h;
}

}  // namespace shell::assets
