#pragma once
// Where the hosted backend lives: build settings from the embedded configuration's "backend"
// section, each overridable when the program starts by an environment variable.
#include <base/json.h>

#include <functional>
#include <string>
#include <vector>

namespace tavelin {

inline constexpr const char* kBackendUrlVariable = "TAVELIN_BACKEND_URL";
inline constexpr const char* kFunctionsUrlVariable = "TAVELIN_FUNCTIONS_URL";
inline constexpr const char* kBackendKeyVariable = "TAVELIN_BACKEND_KEY";
inline constexpr const char* kOpenAiUrlVariable = "TAVELIN_OPENAI_URL";
inline constexpr const char* kFirecrawlUrlVariable = "TAVELIN_FIRECRAWL_URL";
inline constexpr const char* kRawFilesUrlVariable = "TAVELIN_RAW_FILES_URL";

struct BackendSettings {
  std::string url;              // the project address: authentication, tables, remote procedures
  std::string functions_url;    // the base of the server functions
  std::string publishable_key;  // sent by the pages as `apikey`
  // Outside services the pages call themselves (the "services" section): the embeddings API and
  // the page-scraping API with the user's own keys, and the host of public repositories' raw files.
  std::string openai_url;
  std::string firecrawl_url;
  std::string raw_files_url;
  // Employee-review and pay sites that research searches are narrowed to.
  std::vector<std::string> review_sites;
};

// The "backend" and "services" sections with the environment's overrides. An override that is not an http(s)
// address with a host (or a key that cannot stand in a header) is not used: the build setting
// stays and a line saying so is added to `notes`. An empty variable counts as unset.
BackendSettings resolve_backend_settings(const base::Json& app_config,
                                         const std::function<const char*(const char*)>& getenv,
                                         std::vector<std::string>* notes);

// The effective settings of this process: resolved once, from the embedded configuration and
// the environment, on first use (the notes go to standard error then).
const BackendSettings& backend_settings();

// "scheme://host[:port]" of an http(s) address, lower-cased; empty when `url` is not one.
std::string http_origin(std::string_view url);

}  // namespace tavelin
