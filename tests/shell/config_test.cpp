/*
 * Checks the parts of the shell's configuration that decide what a page may load: asset lookup and
 * decompression, MIME types, glob patterns, window permissions and the content security policy.
 * Most tests are tables of input and expected result, run in one loop that prints the failing
 * row's input. The asset tests share a fixture that compresses small texts with brotli, so the
 * library's decompression is checked against data made here. The policy tests start from an empty
 * context and add sources step by step, comparing the header text each time.
 */
#include <shell/config.h>

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// Compresses text into a buffer sized for the worst case, then cuts the buffer to what was
// written. A failed compression marks the test as failed but still returns.
std::vector<std::uint8_t> brotli(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  // Goes in as the buffer's capacity and comes back as the compressed length, which is why it sets
  // the final size.
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

// The four entries are picked for the path rules: an index page, a script in a folder, a file
// without a dot and a name with a space.
struct AssetFixture : testing::Test {
  const std::string index_html = "<!doctype html><title>x</title>";
  const std::string app_js = "console.log('app')";
  // Members are initialised in the order they are declared, so the two texts must stay above these
  // vectors, which are built from them.
  std::vector<std::uint8_t> index_c = brotli(index_html), app_c = brotli(app_js), empty_c = brotli("");
  std::vector<shell::Asset> assets;
  void SetUp() override {
    // The last field is the length before compression. It is 0 for the empty files although their
    // brotli streams are not empty.
    assets = {
        {"/index.html", index_c, index_html.size()},
        {"/assets/app-1a2b.js", app_c, app_js.size()},
        {"/LICENSE", empty_c, 0},
        {"/fonts/a b.woff2", empty_c, 0},
    };
  }
};

TEST_F(AssetFixture, ResolvesRequestPaths) {
  shell::AssetTable table(assets);
  // The query or fragment is dropped and percent escapes are decoded before the lookup.
  // "/assets/app-1a2b.js?v=3" becomes the script's path, while "/settings" is in no entry and has
  // no dot, so it falls back to the index page.
  const std::pair<const char*, const char*> cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/app-1a2b.js", "/assets/app-1a2b.js"},
      {"/assets/app-1a2b.js?v=3", "/assets/app-1a2b.js"},
      // Routes of the page's router: the last segment has no dot.
      {"/settings", "/index.html"},
      {"/dashboard/history/", "/index.html"},
      {"/chat#top", "/index.html"},
      // A file the table holds wins over the route rule even without a dot.
      {"/LICENSE", "/LICENSE"},
      // Missing files stay missing (the server answers 404).
      {"/assets/missing.js", "/assets/missing.js"},
      {"/favicon.ico", "/favicon.ico"},
      {"/fonts/a%20b.woff2", "/fonts/a b.woff2"},
  };
  for (const auto& [request, expected] : cases) EXPECT_EQ(table.resolve(request), expected) << request;
}

TEST_F(AssetFixture, RoutesLoadTheAskingWindowsPage) {
  shell::AssetTable table(assets);
  struct Case {
    const char* request;
    const char* page;
    const char* expected;
  };
  // The page may be given with or without its leading slash: "dashboard.html" and
  // "/dashboard.html" both lead to "/dashboard.html". It only replaces the fallback for routes,
  // never a path that names a file.
  const Case cases[] = {
      {"/", "overlay.html", "/overlay.html"},
      {"/chats", "dashboard.html", "/dashboard.html"},
      {"/chats/view/7?x=1", "/dashboard.html", "/dashboard.html"},
      // Files, the default page named outright among them, stay what they are.
      {"/index.html", "dashboard.html", "/index.html"},
      {"/assets/app-1a2b.js", "dashboard.html", "/assets/app-1a2b.js"},
      {"/LICENSE", "dashboard.html", "/LICENSE"},
      {"/assets/missing.js", "dashboard.html", "/assets/missing.js"},
      // No page named: the default one.
      {"/settings", "", "/index.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(table.resolve(c.request, c.page), c.expected) << c.request << " " << c.page;
}

TEST_F(AssetFixture, ExactLookupAndDecompression) {
  shell::AssetTable table(assets);
  EXPECT_EQ(table.size(), 4u);
  const auto* index = table.find("/index.html");
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(shell::decompress(*index), index_html);
  EXPECT_EQ(shell::decompress(*table.find("/LICENSE")), "");
  // Unlike resolve, find does no mapping: case and the leading slash must match, and a folder such
  // as "/assets" is not an entry.
  EXPECT_EQ(table.find("/Index.html"), nullptr);
  EXPECT_EQ(table.find("index.html"), nullptr);
  EXPECT_EQ(table.find("/assets"), nullptr);
}

TEST_F(AssetFixture, CorruptOrMislabelledDataIsRefused) {
  std::vector<std::uint8_t> garbage{1, 2, 3, 4, 5};
  EXPECT_FALSE(shell::decompress(shell::Asset{"/x.js", garbage, 10}));
  // A size that does not match the stream is corruption too, both ways.
  EXPECT_FALSE(shell::decompress(shell::Asset{"/x.js", app_c, app_js.size() - 1}));
  EXPECT_FALSE(shell::decompress(shell::Asset{"/x.js", app_c, app_js.size() + 1}));
  // The claimed size is right here, so only the early end of the stream can reveal the damage.
  std::vector<std::uint8_t> truncated(app_c.begin(), app_c.end() - 2);
  EXPECT_FALSE(shell::decompress(shell::Asset{"/x.js", truncated, app_js.size()}));
}

TEST(MimeType, ByExtension) {
  // The last dot of the last segment decides, in either case: "/app.js.map" is judged by "map",
  // and the dot in "/dir.d/file" belongs to a folder, so that file gets the fallback type.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},
      {"/a/app.js", "text/javascript"},
      {"/a/worker.mjs", "text/javascript"},
      {"/a/APP.JS", "text/javascript"},
      {"/style.css", "text/css"},
      {"/data.json", "application/json"},
      {"/app.js.map", "application/json"},
      {"/vad.wasm", "application/wasm"},
      {"/logo.svg", "image/svg+xml"},
      {"/favicon.png", "image/png"},
      {"/favicon.ico", "image/x-icon"},
      {"/f/inter.woff", "font/woff"},
      {"/f/inter.woff2", "font/woff2"},
      {"/f/mono.ttf", "font/ttf"},
      {"/f/mono.otf", "font/otf"},
      {"/LICENSE", "application/octet-stream"},
      {"/dir.d/file", "application/octet-stream"},
      {"/archive.xyz", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(shell::mime_type(path), type) << path;
}

// A single star stops at "/" and a double star crosses it; both may match nothing. The pattern has
// to cover the whole text, so an empty pattern matches only an empty text.
TEST(GlobMatch, Table) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  const Case cases[] = {
      {"https://**", "https://example.com/a/b?q=1", true},
      {"https://**", "https://", true},
      {"https://**", "http://example.com", false},
      {"http://**", "https://example.com", false},
      {"https://*", "https://example.com", true},
      {"https://*", "https://example.com/path", false},
      {"mailto:*", "mailto:someone@example.com", true},
      {"mailto:*", "tel:123", false},
      {"tel:*", "tel:+1-555", true},
      {"*", "", true},
      {"", "", true},
      {"", "x", false},
      {"a*c", "abc", true},
      {"a*c", "ab/c", false},
      {"a**c", "ab/c", true},
      // Both star kinds in one pattern: "**" must be able to take more than the first try.
      {"**/x*", "a/xq/xr", true},
      {"**/x*", "a/xq/y", false},
      {"*.example.com/**", "api.example.com/v1/x", true},
      {"*.example.com/**", "a.b/.example.com/v1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::glob_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
}

// A command is allowed when some capability names both the window and the command. Whatever is not
// granted is refused, and names are compared with their case.
TEST(PermissionSet, DenyWinsTable) {
  shell::PermissionSet perms;
  perms.capabilities.push_back({"default",
                                {"main", "dashboard"},
                                {{"app", {"name", "version"}}, {"http", {"fetch"}}},
                                {{"http", {"http://**", "https://**"}}}});
  // The dashboard is now in two capabilities, so its rights are the sum of both, while main keeps
  // only the first set.
  perms.capabilities.push_back({"extra", {"dashboard"}, {{"sql", {"select"}}}, {{"http", {"https://**"}}}});
  struct Case {
    const char* window;
    const char* plugin;
    const char* command;
    bool allowed;
  };
  const Case cases[] = {
      {"main", "app", "name", true},
      {"dashboard", "app", "version", true},
      {"dashboard", "sql", "select", true},  // granted by the second capability
      {"main", "sql", "select", false},      // only the dashboard has it
      {"main", "app", "identifier", false},  // plugin known, command not granted
      {"main", "App", "name", false},
      {"main", "app", "Name", false},
      {"capture-overlay-0", "app", "name", false},  // a window no capability names
      {"capture-overlay-0", "sql", "select", false},
      {"", "app", "name", false},
      {"main", "nosuch", "x", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(perms.allows(c.window, c.plugin, c.command), c.allowed)
        << c.window << " " << c.plugin << "|" << c.command;

  EXPECT_EQ(perms.url_scope("dashboard", "http"), (std::vector<std::string>{"http://**", "https://**"}));
  EXPECT_TRUE(perms.url_scope("capture-overlay-0", "http").empty());
  // Scopes are kept per plugin: main has URLs for http, and they do not carry over to opener.
  EXPECT_TRUE(perms.url_scope("main", "opener").empty());
}

TEST(ContentSecurityPolicy, AppOriginOnlyPlusConfiguredSources) {
  shell::Context ctx;
  EXPECT_EQ(shell::content_security_policy(ctx),
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
            "font-src 'self' data:; media-src 'self' data: blob:; connect-src 'self'; object-src 'none'; "
            "base-uri 'none'; frame-ancestors 'none'");
  ctx.connect_origins = {"https://api.example.com", "wss://rt.example.com"};
  ctx.script_sources = {"'wasm-unsafe-eval'"};
  const std::string csp = shell::content_security_policy(ctx);
  // The separators on both sides are part of the search, so an extra source in the directive would
  // make it fail.
  EXPECT_NE(csp.find("; script-src 'self' 'wasm-unsafe-eval'; "), std::string::npos) << csp;
  EXPECT_NE(csp.find("; connect-src 'self' https://api.example.com wss://rt.example.com; "), std::string::npos) << csp;
}

TEST(ContentSecurityPolicy, ImageAndFrameSourcesJoinOnlyWhenGiven) {
  shell::Context ctx;
  const std::string bare = shell::content_security_policy(ctx);
  // With no frame sources the directive is left out altogether, not written with 'self' alone.
  EXPECT_EQ(bare.find("frame-src"), std::string::npos) << bare;

  ctx.image_sources = {"https://thumbs.example"};
  std::string csp = shell::content_security_policy(ctx);
  EXPECT_NE(csp.find("; img-src 'self' data: blob: https://thumbs.example; font-src"), std::string::npos) << csp;
  EXPECT_EQ(csp.find("frame-src"), std::string::npos) << csp;

  ctx.frame_sources = {"https://player.example", "https://other.example:8443"};
  csp = shell::content_security_policy(ctx);
  // The whole text is compared to pin the place of the optional directive: frame-src goes between
  // connect-src and object-src.
  EXPECT_EQ(csp,
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data: blob: https://thumbs.example; font-src 'self' data:; media-src 'self' data: blob:; "
            "connect-src 'self'; frame-src 'self' https://player.example https://other.example:8443; "
            "object-src 'none'; base-uri 'none'; frame-ancestors 'none'");

  // A frame host alone leaves images to the program.
  ctx.image_sources.clear();
  csp = shell::content_security_policy(ctx);
  EXPECT_NE(csp.find("; img-src 'self' data: blob:; "), std::string::npos) << csp;
  EXPECT_NE(csp.find("; frame-src 'self' https://player.example https://other.example:8443; "), std::string::npos)
      << csp;
}

TEST(ContentSecurityPolicy, APathPrefixMayCarryAPolicyOfItsOwn) {
  shell::Context ctx;
  // An empty prefix would begin every path, so the last entry must be ignored: "/index.html" below
  // still expects no policy of its own.
  ctx.path_policies = {{"/workers/", "worker policy"}, {"/workers/special/", "special policy"}, {"", "never"}};
  struct Case {
    std::string path;
    const char* csp;  // null: the page policy
  };
  const std::vector<Case> cases = {
      {"/workers/a.js", "worker policy"},
      {"/workers/special/b.js", "special policy"},  // the longest prefix wins
      {"/workers", nullptr},                        // the folder itself is not under it
      {"/index.html", nullptr},
      {"/assets/workers/a.js", nullptr},
  };
  for (const auto& c : cases) {
    // A null result means no prefix applies and the page policy holds, so the pointer is checked
    // before its csp is read.
    const auto* p = shell::path_policy(ctx, c.path);
    if (!c.csp) {
      EXPECT_EQ(p, nullptr) << c.path;
    } else {
      ASSERT_NE(p, nullptr) << c.path;
      EXPECT_EQ(p->csp, c.csp) << c.path;
    }
  }
}

}  // namespace
