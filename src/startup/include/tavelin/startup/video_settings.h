#pragma once
// Where lesson videos come from: the host of their thumbnails and the host of the embedded
// player, the "videos" section of the embedded configuration (the player's may be replaced at
// start by TAVELIN_VIDEO_PLAYER_URL). A host that is set joins the pages' content policy
// (img-src, frame-src) and the hosts the windows' frames may load; one left out (or empty) is
// neither shown by the pages nor allowed by the policy.
#include <base/json.h>

#include <functional>
#include <string>
#include <vector>

namespace tavelin {

inline constexpr const char* kVideoPlayerUrlVariable = "TAVELIN_VIDEO_PLAYER_URL";

struct VideoSettings {
  std::string thumbnails_url;  // an http(s) origin, or empty
  std::string player_url;      // an http(s) origin, or empty
};

// The section's values, then the player's from `getenv(kVideoPlayerUrlVariable)` when that is set
// and not empty. A value that is not an http(s) origin ("https://host[:port]", a trailing "/"
// allowed) is not used: the host stays as it was (unset, for the section's) and a line saying
// so is added to `notes`.
VideoSettings resolve_video_settings(const base::Json& app_config,
                                     const std::function<const char*(const char*)>& getenv,
                                     std::vector<std::string>* notes);

// The effective settings of this process: resolved once, on first use.
const VideoSettings& video_settings();

}  // namespace tavelin
