/*
 * Keeps decompressed assets in memory, most recently used first, and drops the least recently used
 * while their total exceeds the budget.
 */
#include <shell/asset_cache.h>

namespace shell {

std::shared_ptr<const std::string> AssetCache::get(const Asset& asset) {
  if (auto it = index_.find(&asset); it != index_.end()) {
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
  }
  auto bytes = decompress(asset);
  if (!bytes) return nullptr;
  auto shared = std::make_shared<const std::string>(std::move(*bytes));
  // Caching this would evict every entry, itself included.
  if (shared->size() > budget_) return shared;
  order_.emplace_front(&asset, shared);
  index_.emplace(&asset, order_.begin());
  held_ += shared->size();
  while (held_ > budget_) {
    const Entry& last = order_.back();
    held_ -= last.second->size();
    index_.erase(last.first);
    order_.pop_back();
  }
  return shared;
}

}  // namespace shell
