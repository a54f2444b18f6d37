/*
 * Works out where updates are looked up, which key they are checked against and which version is
 * running, from the embedded JSON configuration and, for the key, the environment.
 * updater_settings() does this once, on its first call, and then hands out the same object, so
 * later changes to the environment have no effect.
 */
#include <tavelin/startup/context.h>
#include <tavelin/startup/updater_settings.h>

#include <cstdlib>

namespace tavelin {

UpdaterSettings resolve_updater_settings(const base::Json& app_config, const BackendSettings& backend,
                                         const std::function<const char*(const char*)>& getenv) {
  UpdaterSettings s;
  const base::Json section = app_config.value("plugins", base::Json::object()).value("updater", base::Json::object());
  const base::Json endpoints = section.value("endpoints", base::Json::array());
  if (endpoints.is_array() && !endpoints.empty() && endpoints.front().is_string())
    s.endpoint = endpoints.front().get<std::string>();
  // A bare path is joined to the backend's URL with exactly one slash: a base of "b//" and an
  // endpoint of "/u" give "b/u".
  if (s.endpoint.starts_with("/")) {
    std::string base = backend.url;
    while (base.ends_with("/")) base.pop_back();
    s.endpoint = base + s.endpoint;
  }
  s.public_key = section.value("pubkey", "");
  // An unset or empty variable keeps the configured key.
  if (const char* key = getenv(kUpdaterKeyVariable); key && *key) s.public_key = key;
  s.version = app_config.value("version", "");
  return s;
}

const UpdaterSettings& updater_settings() {
  static const UpdaterSettings settings = [] {
    base::Json conf = base::Json::parse(embedded_app_config(), nullptr, false);
    if (conf.is_discarded()) conf = base::Json::object();
    return resolve_updater_settings(conf, backend_settings(), [](const char* name) { return std::getenv(name); });
  }();
  return settings;
}

}  // namespace tavelin
