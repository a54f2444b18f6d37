/*
 * Works out the backend and service addresses in layers: the embedded configuration first, then
 * environment variables that pass a check. http_origin is both the check for addresses and the
 * reducer that turns one into a policy source, which is why other settings code calls it too.
 * backend_settings runs the resolution once per process and reports refused values on stderr.
 */
#include <tavelin/startup/backend_settings.h>
#include <tavelin/startup/context.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace tavelin {

namespace {

std::string lower(std::string_view s) {
  std::string r(s);
  std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return r;
}

// Refuses the empty string as well; bytes from 0x80 up pass, so UTF-8 text is accepted.
bool printable(std::string_view s) {
  return !s.empty() && std::none_of(s.begin(), s.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c <= 0x20 || c == 0x7f;
  });
}

}  // namespace

// Gives scheme and authority in lower case, or an empty string for an unusable address. An
// authority of "Me@Host:8080" comes out as "host:8080"; the port is not checked.
std::string http_origin(std::string_view url) {
  // Nothing that could end or extend a policy directive: no blanks, controls, ';' or ','.
  if (!printable(url) || url.find_first_of(";,'\"") != std::string_view::npos) return {};
  const auto sep = url.find("://");
  if (sep == std::string_view::npos) return {};
  const std::string scheme = lower(url.substr(0, sep));
  if (scheme != "http" && scheme != "https") return {};
  std::string_view rest = url.substr(sep + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // The authority was cut at the first "/", "?" or "#", so an "@" in the path cannot be mistaken
  // for the end of the user part.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.empty() || authority.front() == ':') return {};
  if (authority.find_first_of("\\<>") != std::string_view::npos) return {};
  return scheme + "://" + lower(authority);
}

BackendSettings resolve_backend_settings(const base::Json& app_config,
                                         const std::function<const char*(const char*)>& getenv,
                                         std::vector<std::string>* notes) {
  BackendSettings s;
  const base::Json section = app_config.value("backend", base::Json::object());
  s.url = section.value("url", "");
  s.functions_url = section.value("functionsUrl", "");
  s.publishable_key = section.value("publishableKey", "");
  const base::Json services = app_config.value("services", base::Json::object());
  s.openai_url = services.value("openaiUrl", "");
  s.firecrawl_url = services.value("firecrawlUrl", "");
  s.raw_files_url = services.value("rawFilesUrl", "");
  // A missing or non-array value leaves the list empty, and entries that are not strings are
  // skipped.
  if (const auto sites = services.find("reviewSites"); sites != services.end() && sites->is_array()) {
    for (const auto& site : *sites) {
      if (site.is_string()) s.review_sites.push_back(site.get<std::string>());
    }
  }

  // Runs after the configured values are in place, because the note quotes the field as the
  // fallback.
  auto override_with = [&](const char* variable, std::string& field, bool is_address) {
    const char* value = getenv(variable);
    if (!value || !*value) return;
    const std::string v = value;
    const bool usable = is_address ? !http_origin(v).empty() : printable(v);
    if (usable) {
      field = v;
    } else if (notes) {
      notes->push_back(std::string(variable) +
                       (is_address ? " is not an http(s) address with a host" : " cannot be sent in a header") +
                       "; using the built-in " + field);
    }
  };
  override_with(kBackendUrlVariable, s.url, true);
  override_with(kFunctionsUrlVariable, s.functions_url, true);
  override_with(kBackendKeyVariable, s.publishable_key, false);
  override_with(kOpenAiUrlVariable, s.openai_url, true);
  override_with(kFirecrawlUrlVariable, s.firecrawl_url, true);
  override_with(kRawFilesUrlVariable, s.raw_files_url, true);
  return s;
}

const BackendSettings& backend_settings() {
  // A function-local static is initialized once even when threads race for it; environment changes
  // after the first call have no effect.
  static const BackendSettings settings = [] {
    std::vector<std::string> notes;
    // With exceptions off, bad text yields a discarded value; the empty object put in its place
    // leaves fields empty unless a variable fills them.
    base::Json conf = base::Json::parse(embedded_app_config(), nullptr, false);
    if (conf.is_discarded()) conf = base::Json::object();
    auto s = resolve_backend_settings(
        conf, [](const char* name) { return std::getenv(name); }, &notes);
    for (const auto& n : notes) std::fprintf(stderr, "tavelin: %s\n", n.c_str());
    return s;
  }();
  return settings;
}

}  // namespace tavelin
