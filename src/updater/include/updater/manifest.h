#pragma once
// The update manifest ("latest.json") the update server publishes:
//   {"version": "1.2.0", "notes": "Markdown", "pub_date": "2025-01-31T12:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://.../tavelin", "signature": "<base64 of the .sig file>"}}}
// A manifest for one platform only may carry "url" and "signature" at its top level instead.
#include <base/result.h>

#include <optional>
#include <string>
#include <string_view>

#include <updater/version.h>

namespace updater {

inline constexpr std::string_view kPlatform = "linux-x86_64";

struct Release {
  std::string version;  // as published
  Version parsed;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;
  std::string signature;
};

// The release the manifest offers when it is newer than `running`, nullopt when it is the same
// or an older one (whose download entry is then not looked at). An error names what is missing
// or malformed.
base::Result<std::optional<Release>> find_update(std::string_view json_text, const Version& running,
                                                 std::string_view platform = kPlatform);

}  // namespace updater
