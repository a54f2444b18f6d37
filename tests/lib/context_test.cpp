/*
 * Parses the configuration and capability texts embedded in the program and pins what comes out:
 * the package, its one window, what each window may call, and the service pages. The same
 * configuration, joined with a made-up backend address, is then resolved to the updater's manifest
 * address, version and key, and that key goes through the updater's own parser. Broken
 * configurations are paired with the good capabilities, so the failure comes from the
 * configuration. The tests share no state; each reads the embedded texts itself.
 */
#include <gtest/gtest.h>
#include <tavelin/startup/context.h>
#include <tavelin/startup/updater_settings.h>
#include <updater/signature.h>

namespace tavelin {
namespace {

TEST(EmbeddedContext, CarriesPackageWindowAndPermissions) {
  auto ctx = parse_context(embedded_app_config(), embedded_capabilities());
  ASSERT_TRUE(ctx) << ctx.message();
  EXPECT_EQ(ctx->package.product_name, "Tavelin");
  EXPECT_EQ(ctx->package.version, TAVELIN_EXPECTED_VERSION);
  EXPECT_EQ(ctx->package.identifier, "com.tavelin.desktop");

  ASSERT_EQ(ctx->windows.size(), 1u);
  const auto& w = ctx->windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "Tavelin - AI Assistant");
  // The overlay bar's own page, at the router's root.
  EXPECT_EQ(w.url, "/");
  EXPECT_EQ(w.page, "overlay.html");
  EXPECT_EQ(w.width, 675);
  EXPECT_EQ(w.height, 99);
  EXPECT_TRUE(w.transparent);
  EXPECT_FALSE(w.decorations);
  EXPECT_TRUE(w.always_on_top);
  EXPECT_TRUE(w.visible_on_all_workspaces);
  EXPECT_TRUE(w.skip_taskbar);
  EXPECT_FALSE(w.focus);
  EXPECT_FALSE(w.x.has_value());

  const auto& perms = ctx->permissions;
  // Counts entries per capability without merging them, so a command granted in two capabilities
  // counts twice. The sum is 135 + 4 + 1 + 1 = 141, and a grant added or removed anywhere changes
  // it.
  std::size_t total = 0;
  for (const auto& cap : perms.capabilities)
    for (const auto& [plugin, cmds] : cap.commands) total += cmds.size();
  // The permission set's 135 commands, the clipboard's four, the services' request, and the
  // updater's restart for the overlay alone.
  EXPECT_EQ(total, 141u);
  EXPECT_TRUE(perms.allows("main", "updater", "restart"));
  EXPECT_FALSE(perms.allows("dashboard", "updater", "restart"));
  EXPECT_TRUE(perms.allows("dashboard", "updater", "check"));
  EXPECT_TRUE(perms.allows("main", "sql", "select"));
  EXPECT_TRUE(perms.allows("dashboard", "event", "listen"));
  // The answer depends on the window's label as well as the command: "main" was allowed this same
  // select above. A command that is listed nowhere is refused even for "main".
  EXPECT_FALSE(perms.allows("capture-overlay-0", "sql", "select"));
  EXPECT_FALSE(perms.allows("main", "sql", "drop_everything"));
  EXPECT_FALSE(perms.allows("main", "window", "set_size"));  // setters are not granted
  EXPECT_TRUE(perms.allows("dashboard", "service", "request"));
  EXPECT_FALSE(perms.allows("capture-overlay-0", "service", "request"));

  // The code runners' pages, one service each.
  ASSERT_EQ(ctx->services.size(), 2u);
  EXPECT_EQ(ctx->services[0].name, "python-runner");
  EXPECT_EQ(ctx->services[0].url, "runners/host.html?runtime=python");
  EXPECT_EQ(ctx->services[1].name, "sql-runner");
  EXPECT_EQ(ctx->services[1].url, "runners/host.html?runtime=sql");
}

TEST(EmbeddedContext, TheUpdaterFindsItsManifestOnTheBackendAndHasAKeyOfTheSigningToolsForm) {
  const auto conf = base::Json::parse(embedded_app_config());
  BackendSettings backend;
  // The closing slash is part of the test: the manifest address below must have one slash before
  // "storage", not two.
  backend.url = "https://project.backend.example/";
  auto none = [](const char*) -> const char* { return nullptr; };
  auto built = resolve_updater_settings(conf, backend, none);
  EXPECT_EQ(built.endpoint, "https://project.backend.example/storage/v1/object/public/downloads/latest.json");
  EXPECT_EQ(built.version, TAVELIN_EXPECTED_VERSION);
  EXPECT_EQ(built.public_key.size(), 152u);
  // The right length does not prove a usable key, so the text is also parsed.
  auto key = updater::parse_public_key(built.public_key);
  EXPECT_TRUE(key) << key.message();

  auto env = [](const char* name) -> const char* {
    // The name is compared as text through string_view; comparing two plain pointers would compare
    // addresses.
    return std::string_view(name) == kUpdaterKeyVariable ? "dGVzdCBrZXk=" : nullptr;
  };
  EXPECT_EQ(resolve_updater_settings(conf, backend, env).public_key, "dGVzdCBrZXk=");
}

TEST(EmbeddedContext, MalformedConfigurationIsAnError) {
  // The first text is not JSON; the second is, but holds nothing except a product name. Both have
  // to come back as a failed result.
  EXPECT_FALSE(parse_context("{", embedded_capabilities()));
  EXPECT_FALSE(parse_context(R"({"productName":"x"})", embedded_capabilities()));
}

}  // namespace
}  // namespace tavelin
