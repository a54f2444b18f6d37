#pragma once
// "plugin:posthog": product analytics. The pages name an event and its properties; the plugin
// posts it to the configured analytics host, and only when a project key is configured: without
// one nothing leaves the machine (said once in the log, at debug level).
//
//   capture {request: {event, properties?}}  -> null once the host took the event (or at once
//                                               without a key); only the configured events are
//                                               accepted
//   get_config                               -> {apiHost, enabled}
//   get_distinct_id                          -> the id the events carry
// Failures read "Failed to send analytics event: ...".
//
// The id the events carry stands for the computer without revealing it: a keyed BLAKE2b hash
// of the machine id (key derived from the application's identifier), shaped like a UUID.
#include <base/result.h>
#include <net/transport.h>
#include <shell/plugin.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace plugins {

struct AnalyticsSettings {
  std::string host;              // "https://eu.i.example.com": events go to host + "/capture/"
  std::string project_key;       // empty: nothing is sent
  std::set<std::string> events;  // the event names pages may send
  std::string app_id;            // keys the hash of the machine id ("com.example.app")
};

// Reads the computer's machine id (the program's machine-identifier source). Called once, on
// the main thread, the first time an id is needed.
using MachineIdReader = std::function<base::Result<std::string>()>;

// The hashed id: 32 lower-case hex digits in the 8-4-4-4-12 groups of a UUID.
std::string distinct_id_for(std::string_view machine_id, std::string_view app_id);

std::unique_ptr<shell::Plugin> make_analytics_plugin(AnalyticsSettings settings, MachineIdReader machine_id,
                                                     std::shared_ptr<net::Transport> transport);

}  // namespace plugins
