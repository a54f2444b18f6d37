#pragma once
// What every request of the service client shares: the two settings from the environment, the
// machine identifier and the application version, sending over the program's HTTP client, and
// the three failure forms (send, status, parse) that become a command's error string.
#include <api/json.h>
#include <base/result.h>
#include <net/exchange.h>
#include <net/request.h>
#include <shell/app.h>
#include <shell/runtime.h>

#include <optional>
#include <string>
#include <string_view>

namespace api::detail {

inline constexpr std::string_view kLog = "tavelin_lib::api";

inline constexpr std::string_view kEndpointMissing =
    "APP_ENDPOINT environment variable not set. Please ensure it's set during the build process.";
inline constexpr std::string_view kKeyMissing =
    "API_ACCESS_KEY environment variable not set. Please ensure it's set during the build process.";
inline constexpr std::string_view kDecodeFailure = "error decoding response body";

struct ServiceSettings {
  std::string base;  // APP_ENDPOINT as read
  std::string key;   // API_ACCESS_KEY
};

// APP_ENDPOINT, then API_ACCESS_KEY (read only when the first is there). A variable that is
// absent or not valid UTF-8 is missing; an empty one is used as it is.
base::Result<ServiceSettings> read_service_settings();

// The identifier from the machine-identifier plugin; nullopt when it cannot be read.
std::optional<std::string> read_machine_id(shell::App& app);

// The package version as semantic-version text.
std::string app_version(shell::App& app);

// `base` with every trailing "/" removed.
std::string trimmed_base(std::string_view base);

// "{}" of `tmpl` filled with `value`.
std::string fill(std::string_view tmpl, std::string_view value);

// The template filled with the client's description cut before its first " for url (".
std::string send_failure_text(std::string_view tmpl, std::string_view description);

// "404 Not Found"; "599 <unknown status code>" without a standard phrase.
std::string status_text(int status);

// "Server error ({}): {}": the detail is the body's member `first`, else `second`, when it is a
// JSON string, else the body text as it came ("Unknown server error" when it could not be read).
std::string status_failure_text(int status, const std::optional<std::string>& body_text, std::string_view first,
                                std::string_view second);

// A request of the service client: its own connection each time (nothing is reused between
// requests), the client's hardening and time-outs.
net::Request make_request(std::string method, std::string url, std::vector<net::Header> headers);

// Sends and waits for the response head.
struct Sent {
  net::ResponseHead head;
  std::shared_ptr<net::Exchange> exchange;
};
shell::Task<net::Fallible<Sent>> send(shell::App& app, net::Request request);

// The whole body, as bytes or as text (decoded by the declared charset, UTF-8 by default).
shell::Task<net::Fallible<std::string>> body_bytes(Sent& sent);
shell::Task<std::optional<std::string>> body_text(Sent& sent);

bool success(int status);

// Unicode White_Space trimmed from both ends of UTF-8 text.
std::string_view trim_unicode(std::string_view text);

}  // namespace api::detail
