#pragma once
// The pages compiled into the executable: Brotli streams keyed by path ("/index.html") in a
// perfect-hash table, with the SHA-256 policy sources of every script file and of each page's
// inline scripts. The tables are generated at build time by tools/embed_assets.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// The generated tables (plain data, so the generated source needs nothing but this header).
struct AssetSlot {
  const char* key;  // null for an empty slot
  const unsigned char* data;
  std::size_t size;
};
struct PageHashes {
  const char* page;
  const char* const* hashes;
  std::size_t count;
};
struct AssetTables {
  const AssetSlot* slots;
  std::size_t slot_count;
  std::uint64_t seed;
  const char* const* script_hashes;
  std::size_t script_hash_count;
  const PageHashes* pages;
  std::size_t page_count;
};

class AssetSet {
public:
  explicit AssetSet(const AssetTables& tables) : tables_(&tables) {}

  // The decompressed bytes of the entry with exactly this key, or nothing. No cache: each
  // look-up decompresses anew.
  std::optional<std::string> get(std::string_view key) const;
  bool contains(std::string_view key) const;
  std::vector<std::string> keys() const;
  // "'sha256-…'" of every script file, in key order.
  std::vector<std::string> script_hashes() const;
  // The hashes of one page's inline scripts (empty for a page without any).
  std::vector<std::string> inline_script_hashes(std::string_view page) const;

private:
  const AssetSlot* slot_of(std::string_view key) const;
  const AssetTables* tables_;
};

// The set built from SAYLOOM_DIST_DIR.
const AssetTables& embedded_asset_tables();

}  // namespace shell
