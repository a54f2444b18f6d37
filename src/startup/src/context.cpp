#include <base/json.h>

#include <tavelin/startup/backend_settings.h>
#include <tavelin/startup/context.h>
#include <tavelin/startup/runtime_settings.h>
#include <tavelin/startup/video_settings.h>
#include <algorithm>

namespace tavelin {
namespace detail {
extern const std::string_view kAppConfigText;
extern const std::string_view kCapabilitiesText;
}  // namespace detail

std::string_view embedded_app_config() { return detail::kAppConfigText; }
std::string_view embedded_capabilities() { return detail::kCapabilitiesText; }

namespace {

shell::WindowConfig parse_window(const base::Json& w) {
  shell::WindowConfig c;
  c.label = w.at("label").get<std::string>();
  c.url = w.value("url", "index.html");
  c.page = w.value("page", "index.html");
  c.title = w.value("title", "");
  c.width = w.value("width", 800.0);
  c.height = w.value("height", 600.0);
  if (w.contains("x")) c.x = w.at("x").get<int>();
  if (w.contains("y")) c.y = w.at("y").get<int>();
  c.center = w.value("center", false);
  c.visible = w.value("visible", true);
  c.transparent = w.value("transparent", false);
  c.decorations = w.value("decorations", true);
  c.always_on_top = w.value("alwaysOnTop", false);
  c.visible_on_all_workspaces = w.value("visibleOnAllWorkspaces", false);
  c.skip_taskbar = w.value("skipTaskbar", false);
  c.shadow = w.value("shadow", true);
  c.focus = w.value("focus", true);
  c.focusable = w.value("focusable", true);
  c.resizable = w.value("resizable", true);
  c.content_protected = w.value("contentProtected", false);
  return c;
}

shell::Capability parse_capability(const base::Json& cap) {
  shell::Capability c;
  c.identifier = cap.at("identifier").get<std::string>();
  for (const auto& w : cap.at("windows")) c.windows.insert(w.get<std::string>());
  for (auto it = cap.at("permissions").begin(); it != cap.at("permissions").end(); ++it) {
    auto& cmds = c.commands[it.key()];
    for (const auto& cmd : it.value()) cmds.insert(cmd.get<std::string>());
  }
  if (cap.contains("scopes")) {
    for (auto it = cap.at("scopes").begin(); it != cap.at("scopes").end(); ++it) {
      auto& patterns = c.url_scopes[it.key()];
      for (const auto& p : it.value()) patterns.push_back(p.get<std::string>());
    }
  }
  return c;
}

}  // namespace

base::Result<shell::Context> parse_context(std::string_view app_config, std::string_view capabilities) {
  try {
    auto conf = base::Json::parse(app_config);
    auto cap = base::Json::parse(capabilities);
    shell::Context ctx;
    ctx.package.product_name = conf.at("productName").get<std::string>();
    ctx.package.version = conf.at("version").get<std::string>();
    ctx.package.identifier = conf.at("identifier").get<std::string>();
    ctx.package.description = conf.value("description", "");
    ctx.package.package_name = conf.value("packageName", "");
    for (const auto& w : conf.at("app").at("windows")) ctx.windows.push_back(parse_window(w));
    for (const auto& sv : conf.at("app").value("services", base::Json::array()))
      ctx.services.push_back({sv.at("name").get<std::string>(), sv.at("url").get<std::string>()});
    for (const auto& o : conf.value("connectOrigins", base::Json::array()))
      ctx.connect_origins.push_back(o.get<std::string>());
    // Pages may also reach the hosts the HTTP plugin's scope names; those go through the
    // plugin, not the page's own fetch, so connect-src stays limited to the listed origins.

    // One capability, or a list of them (the build embeds every file of config/capabilities).
    const base::Json caps = cap.is_array() ? cap : base::Json::array({cap});
    for (const auto& one : caps) ctx.permissions.capabilities.push_back(parse_capability(one));
    return ctx;
  } catch (const std::exception& e) {
    return base::err("invalid embedded configuration: ", e.what());
  }
}

base::Result<shell::Context> build_context(std::span<const shell::Asset> assets) {
  auto ctx = parse_context(embedded_app_config(), embedded_capabilities());
  if (!ctx) return ctx;
  // The pages' own fetch (the streamed chat) reaches the hosted backend as configured at start.
  const auto& backend = backend_settings();
  for (const auto& url : {backend.url, backend.functions_url}) {
    const std::string origin = http_origin(url);
    if (!origin.empty() &&
        std::find(ctx->connect_origins.begin(), ctx->connect_origins.end(), origin) == ctx->connect_origins.end())
      ctx->connect_origins.push_back(origin);
  }
  // The code runners' workers load their runtimes under a policy of their own; the pages' stays.
  ctx->path_policies.push_back({std::string(kRunnerPathPrefix),
                                runner_content_security_policy(runtime_settings(), ctx->scheme + "://localhost")});
  // Lesson videos: the thumbnails' host may give images and the player's may be framed, each
  // only when it is set.
  const auto& videos = video_settings();
  if (!videos.thumbnails_url.empty()) ctx->image_sources.push_back(videos.thumbnails_url);
  if (!videos.player_url.empty()) ctx->frame_sources.push_back(videos.player_url);
  ctx->assets = shell::AssetTable(assets);
  return ctx;
}

}  // namespace tavelin
