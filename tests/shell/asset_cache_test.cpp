// The decompressed-asset cache: what it keeps, what it lets go, and in which order.
#include <shell/asset_cache.h>

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// An asset as the embedding tool makes it: `text` compressed with brotli.
struct Fixture {
  explicit Fixture(std::string text_in, std::string_view path) : text(std::move(text_in)) {
    std::size_t out = BrotliEncoderMaxCompressedSize(text.size());
    compressed.resize(out);
    EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                      reinterpret_cast<const std::uint8_t*>(text.data()), &out, compressed.data()));
    compressed.resize(out);
    asset = shell::Asset{path, compressed, text.size()};
  }
  std::string text;
  std::vector<std::uint8_t> compressed;
  shell::Asset asset;
};

TEST(AssetCache, KeepsTheMostRecentlyServedWithinItsBudget) {
  Fixture a(std::string(400, 'a'), "/a.js"), b(std::string(300, 'b'), "/b.js"), c(std::string(500, 'c'), "/c.js");
  shell::AssetCache cache(1000);

  auto first = cache.get(a.asset);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, a.text);
  EXPECT_EQ(*cache.get(b.asset), b.text);
  EXPECT_EQ(cache.held_bytes(), 700u);
  // A hit gives back the kept bytes themselves and makes `a` the most recent...
  EXPECT_EQ(cache.get(a.asset).get(), first.get());
  // ...so the 500 bytes of `c` push out `b`, the least recently served.
  EXPECT_EQ(*cache.get(c.asset), c.text);
  EXPECT_TRUE(cache.holds(a.asset));
  EXPECT_FALSE(cache.holds(b.asset));
  EXPECT_TRUE(cache.holds(c.asset));
  EXPECT_EQ(cache.held_bytes(), 900u);
  // Bytes handed out stay valid after their entry went.
  auto again = cache.get(b.asset);
  EXPECT_EQ(*again, b.text);
  EXPECT_FALSE(cache.holds(a.asset));
  EXPECT_LE(cache.held_bytes(), 1000u);
  EXPECT_EQ(*first, a.text);
}

TEST(AssetCache, ServesButDoesNotKeepWhatItCannot) {
  Fixture big(std::string(2000, 'x'), "/big.js"), small(std::string(100, 's'), "/small.js");
  shell::AssetCache cache(1000);
  ASSERT_TRUE(cache.get(small.asset));
  // Larger than the whole budget: served, not kept, and nothing else is pushed out for it.
  auto served = cache.get(big.asset);
  ASSERT_TRUE(served);
  EXPECT_EQ(*served, big.text);
  EXPECT_FALSE(cache.holds(big.asset));
  EXPECT_TRUE(cache.holds(small.asset));
  EXPECT_EQ(cache.held_bytes(), 100u);

  // A corrupt asset is null, and not kept.
  Fixture broken(std::string(100, 'y'), "/broken.js");
  broken.compressed.resize(broken.compressed.size() / 2);
  broken.asset.compressed = broken.compressed;
  EXPECT_EQ(cache.get(broken.asset), nullptr);
  EXPECT_FALSE(cache.holds(broken.asset));
  EXPECT_EQ(cache.held_bytes(), 100u);
}

}  // namespace
