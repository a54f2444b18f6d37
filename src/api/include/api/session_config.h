#pragma once
// The session configuration the service hands out for one chat or transcription call.
#include <api/json.h>
#include <base/result.h>
#include <shell/app.h>
#include <shell/runtime.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace api {

struct UserAudioHeader {
  std::string key;
  std::string value;
};

struct UserAudioConfig {
  std::string url;
  std::optional<std::string> fallback_url;
  std::string model;
  std::optional<std::string> fallback_model;
  std::string user_token;
  std::optional<std::string> fallback_user_token;
  std::optional<std::vector<UserAudioHeader>> headers;
};

struct ApiConfigError {
  std::string includes;
  std::string error;
};

struct ApiResponseConfig {
  std::string url;
  std::string user_token;
  std::string model;
  std::string body;
  std::optional<std::int64_t> customer_id;
  std::optional<std::string> customer_email;
  std::optional<std::string> customer_name;
  std::optional<UserAudioConfig> user_audio;
  std::optional<std::vector<ApiConfigError>> errors;
};

// Reads a 2xx body by the records' rules; nullopt when any rule is broken.
std::optional<ApiResponseConfig> read_api_response_config(std::string_view body);

// GET {APP_ENDPOINT}/api/response: the configuration, or the command's error string.
shell::Task<base::Result<ApiResponseConfig>> fetch_api_response_config(shell::App& app);

}  // namespace api
