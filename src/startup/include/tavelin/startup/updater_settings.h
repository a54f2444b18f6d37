#pragma once
// Where updates come from and the key that must have signed them: build settings from the
// embedded configuration's "plugins.updater" section. An endpoint given as a path ("/storage/...")
// is on the hosted backend's address, so it follows TAVELIN_BACKEND_URL.
#include <base/json.h>
#include <tavelin/startup/backend_settings.h>

#include <functional>
#include <string>

namespace tavelin {

// Replaces the built-in update key (same form: base64 of the key file). Tests sign with a key of
// their own; whoever sets the program's environment can run any program as this user anyway.
inline constexpr const char* kUpdaterKeyVariable = "TAVELIN_UPDATER_PUBKEY";

struct UpdaterSettings {
  std::string endpoint;    // the manifest's address
  std::string public_key;  // base64 of the signing tool's public-key file
  std::string version;     // the running program's version, which an update must exceed
};

UpdaterSettings resolve_updater_settings(const base::Json& app_config, const BackendSettings& backend,
                                         const std::function<const char*(const char*)>& getenv);

// This process's settings, from the embedded configuration and the environment, read once.
const UpdaterSettings& updater_settings();

}  // namespace tavelin
