#pragma once
// Where lesson videos come from: the host of their thumbnails and the host of the embedded
// player, the "videos" section of the embedded configuration. A host that is set joins the
// pages' content policy (img-src, frame-src); one left out (or empty) is neither shown by the
// pages nor allowed by the policy.
#include <base/json.h>

#include <string>
#include <vector>

namespace tavelin {

struct VideoSettings {
  std::string thumbnails_url;  // an http(s) origin, or empty
  std::string player_url;      // an http(s) origin, or empty
};

// The section's values. A value that is not an http(s) origin ("https://host[:port]", a trailing
// "/" allowed) is not used: the host stays unset and a line saying so is added to `notes`.
VideoSettings resolve_video_settings(const base::Json& app_config, std::vector<std::string>* notes);

// The effective settings of this process: resolved once, on first use.
const VideoSettings& video_settings();

}  // namespace tavelin
