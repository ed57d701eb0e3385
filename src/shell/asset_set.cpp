/*
 * Looks assets up in the build-time tables: a key's seeded hash picks one slot, with no probing,
 * and only a slot holding exactly that key matches. get decompresses the slot's Brotli bytes anew
 * on each call; the script-hash lists are copied out as stored.
 */
#include "shell/asset_set.hpp"

#include <algorithm>

#include "shell/asset_pack.hpp"

namespace shell {

const AssetSlot* AssetSet::slot_of(std::string_view key) const {
  // Keeps the modulo below from dividing by a zero slot count.
  if (tables_->slot_count == 0) return nullptr;
  const AssetSlot& s = tables_->slots[assets::key_hash(key, tables_->seed) % tables_->slot_count];
  // An empty slot (null key) and a slot holding another key both yield null.
  return s.key && key == s.key ? &s : nullptr;
}

std::optional<std::string> AssetSet::get(std::string_view key) const {
  const AssetSlot* s = slot_of(key);
  if (!s) return std::nullopt;
  return assets::brotli_decompress({reinterpret_cast<const char*>(s->data), s->size});
}

bool AssetSet::contains(std::string_view key) const { return slot_of(key) != nullptr; }

std::vector<std::string> AssetSet::keys() const {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < tables_->slot_count; ++i)
    if (tables_->slots[i].key) out.emplace_back(tables_->slots[i].key);
  // Slot order follows the hash, so the names are sorted before they are returned.
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> AssetSet::script_hashes() const {
  return {tables_->script_hashes, tables_->script_hashes + tables_->script_hash_count};
}

std::vector<std::string> AssetSet::inline_script_hashes(std::string_view page) const {
  for (std::size_t i = 0; i < tables_->page_count; ++i)
    if (page == tables_->pages[i].page)
      return {tables_->pages[i].hashes, tables_->pages[i].hashes + tables_->pages[i].count};
  return {};
}

}  // namespace shell
