// The Secret Service store against a real keyring daemon: needs a session bus with an unlocked
// keyring (the end-to-end harness provides one), so it carries the "e2e" label.
#include <plugins/keychain.h>

#include <gtest/gtest.h>

#include <random>

namespace {

std::string fresh_schema() {
  std::random_device rd;
  return "com.tavelin.test.keychain" + std::to_string(rd());
}

TEST(SecretServiceStore, RoundTripsThroughTheKeyring) {
  auto store = plugins::make_secret_service_store({fresh_schema(), "Tavelin test", std::chrono::seconds(20)});
  auto missing = store->get("firecrawl_api_key");
  ASSERT_TRUE(missing) << missing.message();
  EXPECT_FALSE(*missing);

  ASSERT_TRUE(store->save("firecrawl_api_key", "fc-first"));
  ASSERT_TRUE(store->save("firecrawl_api_key", "fc-second ünïcode"));
  ASSERT_TRUE(store->save("embedding_api_key", "sk-other"));
  auto got = store->get("firecrawl_api_key");
  ASSERT_TRUE(got) << got.message();
  EXPECT_EQ(got->value_or(""), "fc-second ünïcode");

  // Another schema (another application) does not see the items.
  auto stranger = plugins::make_secret_service_store({fresh_schema(), "Other", std::chrono::seconds(20)});
  auto foreign = stranger->get("firecrawl_api_key");
  ASSERT_TRUE(foreign) << foreign.message();
  EXPECT_FALSE(*foreign);

  ASSERT_TRUE(store->remove("firecrawl_api_key"));
  ASSERT_TRUE(store->remove("firecrawl_api_key"));  // nothing left to remove is no error
  got = store->get("firecrawl_api_key");
  ASSERT_TRUE(got);
  EXPECT_FALSE(*got);
  auto other = store->get("embedding_api_key");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->value_or(""), "sk-other");
  ASSERT_TRUE(store->remove("embedding_api_key"));
}

}  // namespace
