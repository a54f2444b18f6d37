#include <base/log.h>
#include <tavelin/startup/app_commands.h>
#include <tavelin/startup/backend_settings.h>
#include <tavelin/startup/runtime_settings.h>
#include <tavelin/startup/video_settings.h>

namespace tavelin {
namespace {

// A page's error text is kept to a readable size; cut on a UTF-8 character boundary.
constexpr std::size_t kMaxPageErrorBytes = 4000;

std::string clipped(std::string text) {
  if (text.size() <= kMaxPageErrorBytes) return text;
  std::size_t end = kMaxPageErrorBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text + "...";
}

}  // namespace

void register_app_commands(CommandTable& table) {
  table.add_sync("get_app_version",
                 [](CommandContext& c) -> base::Result<Json> { return Json(c.app->package().version); });
  table.add_sync("get_backend_settings", [](CommandContext&) -> base::Result<Json> {
    const auto& s = backend_settings();
    Json reply = Json::object();
    reply["url"] = s.url;
    reply["functionsUrl"] = s.functions_url;
    reply["publishableKey"] = s.publishable_key;
    return reply;
  });
  // The outside services the pages reach themselves (document memory and research).
  table.add_sync("get_service_settings", [](CommandContext&) -> base::Result<Json> {
    const auto& s = backend_settings();
    Json reply = Json::object();
    reply["openaiUrl"] = s.openai_url;
    reply["firecrawlUrl"] = s.firecrawl_url;
    reply["rawFilesUrl"] = s.raw_files_url;
    reply["reviewSites"] = s.review_sites;
    return reply;
  });
  // Where the code runners load Python and SQLite from.
  table.add_sync("get_runtime_settings", [](CommandContext&) -> base::Result<Json> {
    const auto& s = runtime_settings();
    Json reply = Json::object();
    reply["pythonBaseUrl"] = s.python_base_url;
    reply["pythonVersion"] = s.python_version;
    reply["sqlBaseUrl"] = s.sql_base_url;
    reply["sqlVersion"] = s.sql_version;
    return reply;
  });
  // Where lesson videos come from; an empty host is one the pages must not use.
  table.add_sync("get_video_settings", [](CommandContext&) -> base::Result<Json> {
    const auto& s = video_settings();
    Json reply = Json::object();
    reply["thumbnailsUrl"] = s.thumbnails_url;
    reply["playerUrl"] = s.player_url;
    return reply;
  });
  table.add_sync("exit_app", [](CommandContext& c) -> base::Result<void> {
    c.app->exit(0);
    return {};
  });
  // Uncaught errors and unhandled rejections of a page, so that a failure in a window nobody
  // watches still reaches the log. The page's text goes into escaped fields, never the message.
  table.add_sync("log_page_error", arg<std::string>("message"), arg<std::string>("kind"), opt<std::string>("source"),
                 [](CommandContext& c, std::string message, std::string kind,
                    std::optional<std::string> source) -> base::Result<void> {
                   const std::string window = c.window ? c.window->label() : std::string();
                   base::log::error("tavelin::page",
                                    kind == "unhandledrejection" ? "unhandled rejection in page"
                                                                 : "uncaught error in page",
                                    {{"window", window},
                                     {"error", clipped(std::move(message))},
                                     {"source", clipped(source.value_or(""))}});
                   return {};
                 });
}

}  // namespace tavelin
