/*
 * Reads the addresses for video thumbnails and the player from the embedded configuration, keeping
 * a value only when it is a plain http(s) origin. The environment can replace the player's
 * address. Problems are gathered as notes, which video_settings() prints once, when its first call
 * builds the settings it then shares.
 */
#include <tavelin/startup/backend_settings.h>
#include <tavelin/startup/context.h>
#include <tavelin/startup/video_settings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace tavelin {

namespace {

std::string lowered(std::string s) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values other than
  // EOF, which a plain char outside ASCII can be.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The origin the value names, or empty when it names anything more (or less) than an origin.
std::string origin_of(std::string value) {
  while (!value.empty() && value.back() == '/') value.pop_back();
  const std::string origin = http_origin(value);
  // Comparing the whole value with its origin rejects a path, query or other extra part:
  // "host/embed" behind a scheme differs from its origin, while "host//" has already lost its
  // slashes.
  return !origin.empty() && lowered(value) == origin ? origin : std::string();
}

}  // namespace

VideoSettings resolve_video_settings(const base::Json& app_config,
                                     const std::function<const char*(const char*)>& getenv,
                                     std::vector<std::string>* notes) {
  const base::Json section = app_config.value("videos", base::Json::object());
  VideoSettings s;
  auto take = [&](const char* key, std::string& field) {
    const auto it = section.find(key);
    // A missing, empty or non-text entry counts as not configured and leaves no note.
    if (it == section.end() || !it->is_string() || it->get<std::string>().empty()) return;
    field = origin_of(it->get<std::string>());
    if (field.empty() && notes)
      notes->push_back(std::string("videos.") + key + " is not an http(s) origin; left unset");
  };
  take("thumbnailsUrl", s.thumbnails_url);
  take("playerUrl", s.player_url);
  if (const char* value = getenv(kVideoPlayerUrlVariable); value && *value) {
    // A bad override leaves the configured player address in force, unlike a bad configured value,
    // which leaves the field empty.
    if (std::string origin = origin_of(value); !origin.empty()) {
      s.player_url = std::move(origin);
    } else if (notes) {
      notes->push_back(std::string(kVideoPlayerUrlVariable) + " is not an http(s) origin; not used");
    }
  }
  return s;
}

const VideoSettings& video_settings() {
  static const VideoSettings settings = [] {
    std::vector<std::string> notes;
    base::Json conf = base::Json::parse(embedded_app_config(), nullptr, false);
    if (conf.is_discarded()) conf = base::Json::object();
    auto s = resolve_video_settings(
        conf, [](const char* name) { return std::getenv(name); }, &notes);
    for (const auto& n : notes) std::fprintf(stderr, "tavelin: %s\n", n.c_str());
    return s;
  }();
  return settings;
}

}  // namespace tavelin
