// The keychain plugin over a store in memory: round trips, absent items, argument errors and
// the store's failures as one text.
#include "plugin_fixture.h"

#include <plugins/keychain.h>

namespace {

using base::Json;

struct KeychainPluginTest : testing::Test {
  // The plugin and the test share this store: the test looks at its items directly and can make it
  // fail.
  std::shared_ptr<plugins::SimulatedSecretStore> store = std::make_shared<plugins::SimulatedSecretStore>();
  plugins_test::PluginHarness h;
  void SetUp() override { h.start(plugins::make_keychain_plugin(store), {"get_item", "save_item", "remove_item"}); }
};

TEST_F(KeychainPluginTest, SavesReadsReplacesAndRemoves) {
  // An item that does not exist is read as null with no error, so a page can ask for a key before
  // one has been saved.
  EXPECT_EQ(h.call("get_item", {{"key", "embedding_api_key"}}).value(), Json(nullptr));
  EXPECT_EQ(h.call("save_item", {{"key", "embedding_api_key"}, {"password", "sk-one"}}).error(), "");
  // Saving under a key already in use replaces the value. The check mark is there to show that
  // text outside ASCII comes back whole.
  EXPECT_EQ(h.call("save_item", {{"key", "embedding_api_key"}, {"password", "sk-two ✓"}}).error(), "");
  // The other window reads the same item.
  EXPECT_EQ(h.call_as("dashboard", "get_item", {{"key", "embedding_api_key"}}).value(), Json("sk-two ✓"));
  EXPECT_EQ(h.call("remove_item", {{"key", "embedding_api_key"}}).error(), "");
  // Removing an absent item succeeds, so a caller need not look first.
  EXPECT_EQ(h.call("remove_item", {{"key", "embedding_api_key"}}).error(), "");
  EXPECT_EQ(h.call("get_item", {{"key", "embedding_api_key"}}).value(), Json(nullptr));
  EXPECT_TRUE(store->items().empty());
}

// The argument checks come first, while the store still works, so their texts cannot be mixed up
// with a store failure.
TEST_F(KeychainPluginTest, RefusesBadArgumentsAndReportsStoreFailures) {
  EXPECT_EQ(h.call("save_item", {{"key", "k"}}).error(),
            "invalid args `password` for command `plugin:keychain|save_item`: command plugin:keychain|save_item "
            "missing required key password");
  EXPECT_EQ(h.call("get_item", {{"key", ""}}).error(),
            "invalid args `key` for command `plugin:keychain|get_item`: the key is empty");
  // The save without a password must not have left an item under "k".
  EXPECT_TRUE(store->items().empty());

  // The failure stays set for the three calls below. The store's text is passed on unchanged,
  // behind a prefix that tells which operation failed: read, save or remove.
  store->fail_with("Cannot autolaunch D-Bus without X11 $DISPLAY");
  EXPECT_EQ(h.call("get_item", {{"key", "k"}}).error(),
            "Failed to read item: Cannot autolaunch D-Bus without X11 $DISPLAY");
  EXPECT_EQ(h.call("save_item", {{"key", "k"}, {"password", "p"}}).error(),
            "Failed to save item: Cannot autolaunch D-Bus without X11 $DISPLAY");
  EXPECT_EQ(h.call("remove_item", {{"key", "k"}}).error(),
            "Failed to remove item: Cannot autolaunch D-Bus without X11 $DISPLAY");
}

}  // namespace
