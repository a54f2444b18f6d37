#pragma once
// What an application hands the shell at build time: package information, windows,
// permission set, embedded assets. The shell knows nothing of any particular product.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct PackageInfo {
  std::string product_name;
  std::string version;
  std::string identifier;  // also names the configuration folder
  std::string description;
  std::string package_name;
};

struct WindowConfig {
  std::string label;
  std::string url = "index.html";  // relative to the app origin
  // The page the window's route addresses (a path whose last segment has no dot) load, so each
  // kind of window can have a page of its own whatever address its router shows.
  std::string page = "index.html";
  std::string title;
  double width = 800;       // logical pixels
  double height = 600;      // logical pixels
  std::optional<int> x, y;  // physical pixels; unset = let the shell/window manager decide
  bool center = false;
  bool visible = true;
  bool transparent = false;
  bool decorations = true;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool skip_taskbar = false;
  bool shadow = true;
  bool focus = true;      // focused when created
  bool focusable = true;  // can take focus at all
  bool resizable = true;
  bool content_protected = false;
  std::optional<double> min_width, min_height;  // logical pixels; unset = no minimum
};

// One capability: which windows it applies to and which plugin commands it grants.
struct Capability {
  std::string identifier;
  std::set<std::string> windows;                          // window labels
  std::map<std::string, std::set<std::string>> commands;  // plugin -> commands
  // plugin -> URL patterns ("https://**", "mailto:*"); absent = no URL scope for that plugin
  std::map<std::string, std::vector<std::string>> url_scopes;
};

struct PermissionSet {
  std::vector<Capability> capabilities;
  // True when `window` may call `plugin|command`. Deny wins: a window no capability names gets nothing.
  bool allows(std::string_view window, std::string_view plugin, std::string_view command) const;
  // The URL patterns granted to `window` for `plugin` (union over capabilities).
  std::vector<std::string> url_scope(std::string_view window, std::string_view plugin) const;
};

// Glob match used by URL scopes: "*" matches within one path segment-free run of characters
// except '/', "**" matches anything.
bool glob_match(std::string_view pattern, std::string_view text);

// Embedded asset: absolute path and Brotli-compressed bytes, generated at build time.
struct Asset {
  std::string_view path;
  std::span<const std::uint8_t> compressed;
  std::size_t size;  // decompressed size
};

class AssetTable {
 public:
  AssetTable() = default;
  explicit AssetTable(std::span<const Asset> assets);
  // Exact lookup; nullptr when missing.
  const Asset* find(std::string_view path) const;
  // Resolves a request path: percent escapes are decoded, a query or fragment is dropped, a
  // path the table holds stays as it is, and "/" and routes (last segment without a dot) map
  // to `page` (the requesting window's; "index.html" when none asks).
  std::string resolve(std::string_view request_path, std::string_view page = "index.html") const;
  std::size_t size() const { return index_.size(); }

 private:
  std::map<std::string_view, const Asset*, std::less<>> index_;
  std::span<const Asset> assets_;
};

// Decompresses an asset's bytes; empty optional on corrupt data.
std::optional<std::string> decompress(const Asset& asset);

// MIME type by extension ("application/wasm" for .wasm, "text/javascript" for .js/.mjs, fonts...).
std::string_view mime_type(std::string_view path);

// A content policy of its own for the responses under one path prefix ("/workers/"), in place of
// the page policy: a worker runs under the policy of the response it was loaded from.
struct PathPolicy {
  std::string prefix;
  std::string csp;
};

// A service: a page of the program's own that runs out of sight in a web process of its own
// (see shell/service.h). Pages reach it by its name.
struct ServiceConfig {
  std::string name;
  std::string url;  // relative to the app origin
};

struct Context {
  PackageInfo package;
  std::vector<WindowConfig> windows;
  std::vector<ServiceConfig> services;
  PermissionSet permissions;
  AssetTable assets;
  std::string scheme = "tavelin";            // served as scheme://localhost/
  std::vector<std::string> connect_origins;  // extra origins allowed in connect-src
  // Extra script-src sources of the content policy, e.g. a CDN origin for worker scripts or
  // "'wasm-unsafe-eval'" (without it the page cannot compile WebAssembly).
  std::vector<std::string> script_sources;
  // Extra img-src and frame-src sources (say, a video host's thumbnails and its embedded player).
  // Without any, the policy names none: images of the program only, frames by default-src.
  std::vector<std::string> image_sources;
  std::vector<std::string> frame_sources;
  std::vector<PathPolicy> path_policies;      // the longest matching prefix wins
  std::string data_dir;                       // website data; empty = shell default
  std::string bridge_global = "__TAVELIN__";  // the page's bridge object: window[bridge_global]
};

// The Content-Security-Policy sent with every page resource: the app origin only, plus the
// context's connect origins and script, image and frame sources.
std::string content_security_policy(const Context& ctx);

// The policy of the longest path prefix of `ctx.path_policies` that `path` starts with, or null
// when none does (the page policy applies).
const PathPolicy* path_policy(const Context& ctx, std::string_view path);

}  // namespace shell
