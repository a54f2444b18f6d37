#pragma once
// The shell's "updater" plugin: asks the update server whether a newer signed version is
// published, downloads and installs it with progress, and starts the program again.
//
//   check {}                 -> null, or {version, currentVersion, body, date} (body and date
//                               may be null); the window's update to install is remembered
//   download_and_install {}  -> null once installed; meanwhile the calling window receives
//                               "updater-progress" events: {event: "Started", data:
//                               {contentLength: bytes | null}}, {event: "Progress", data:
//                               {chunkLength: bytes}} per piece, {event: "Finished"} when the
//                               whole file is there (verifying and installing follow)
//   restart {}               -> null; then the program ends and starts again from its file
//
// Nothing is written into place unless the download's signature verifies against the
// configured key: the file is staged beside the program and renamed over it only then; any
// failure removes the staged file and leaves the installed program as it was.
#include <net/transport.h>
#include <shell/plugin.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace updater {

struct UpdaterOptions {
  std::string endpoint;           // the manifest's address
  std::string public_key;         // the configured key (base64 of the key file)
  std::string current_version;    // the running program's version
  std::filesystem::path program;  // the file an install replaces
  // Called on the main thread by "restart", after the reply went out.
  std::function<void(shell::App&)> restart;
};

inline constexpr const char* kProgressEvent = "updater-progress";

std::unique_ptr<shell::Plugin> make_updater_plugin(std::shared_ptr<net::Transport> transport, UpdaterOptions options);

}  // namespace updater
