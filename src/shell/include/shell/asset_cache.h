#pragma once
// The decompressed bytes of embedded assets, the most recently served kept up to a byte budget.
// Pages load most of their assets once per document, so a small budget keeps start-up and
// reloads quick (index.html and the entry script are asked for by every window), while the
// many chunks a long session loads once each are not all held decompressed for the program's
// lifetime. Not thread-safe: the backend serves assets on the main thread.
#include <shell/config.h>

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

namespace shell {

class AssetCache {
 public:
  static constexpr std::size_t kDefaultBudget = std::size_t{4} << 20;

  explicit AssetCache(std::size_t budget = kDefaultBudget) : budget_(budget) {}

  // The asset's bytes, kept from before or decompressed now (and then kept unless they alone
  // exceed the budget, pushing out the least recently served). Null when the asset is corrupt.
  std::shared_ptr<const std::string> get(const Asset& asset);

  std::size_t held_bytes() const { return held_; }
  bool holds(const Asset& asset) const { return index_.contains(&asset); }

 private:
  using Entry = std::pair<const Asset*, std::shared_ptr<const std::string>>;
  std::size_t budget_;
  std::size_t held_ = 0;
  std::list<Entry> order_;  // most recently served first
  std::unordered_map<const Asset*, std::list<Entry>::iterator> index_;
};

}  // namespace shell
