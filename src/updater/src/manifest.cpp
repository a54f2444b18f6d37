/*
 * Turns the manifest's JSON text into a release to offer, or into "nothing newer", or into an
 * error that says what is wrong. The version is judged first, and the download entry is read only
 * for a newer one. The signature is merely required to be present here; checking it is left to the
 * install.
 */
#include <updater/manifest.h>

#include <base/json.h>
#include <net/url.h>

namespace updater {

namespace {

// Keeps three cases apart: a missing or null member gives an empty optional, a text gives its
// value, and another type is an error. Callers decide whether empty is acceptable, as it is for
// the notes but not for the version.
base::Result<std::optional<std::string>> optional_text(const base::Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return base::err("the update manifest's \"", key, "\" is not a text");
  return std::optional<std::string>(it->get<std::string>());
}

}  // namespace

base::Result<std::optional<Release>> find_update(std::string_view json_text, const Version& running,
                                                 std::string_view platform) {
  const base::Json doc = base::Json::parse(json_text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return base::err("the update manifest is not a JSON object");
  Release r;
  BASE_TRY(auto version, optional_text(doc, "version"));
  if (!version) return base::err("the update manifest has no version");
  auto parsed = parse_version(*version);
  if (!parsed) return base::err("the update manifest's version \"", *version, "\" is not a version");
  r.version = *version;
  r.parsed = std::move(*parsed);
  // Returning here means that a broken download entry in an old manifest causes no error. Build
  // metadata does not count, so 1.2.0+b is no update for 1.2.0.
  if (compare(r.parsed, running) <= 0) return std::optional<Release>();
  BASE_TRY(r.notes, optional_text(doc, "notes"));
  BASE_TRY(r.pub_date, optional_text(doc, "pub_date"));

  const base::Json* entry = nullptr;
  if (auto p = doc.find("platforms"); p != doc.end() && p->is_object()) {
    if (auto e = p->find(std::string(platform)); e != p->end()) entry = &*e;
  }
  // The top level is used when the platform has no entry, even if "platforms" lists others. An
  // entry that is present but null still sets the pointer, so it ends in the error below instead
  // of falling back.
  if (!entry && doc.contains("url")) entry = &doc;
  if (!entry || !entry->is_object()) return base::err("the update manifest has no download for ", platform);
  BASE_TRY(auto url, optional_text(*entry, "url"));
  if (!url || url->empty()) return base::err("the update manifest's entry for ", platform, " has no url");
  BASE_TRY(auto signature, optional_text(*entry, "signature"));
  if (!signature || signature->empty())
    return base::err("the update manifest's entry for ", platform, " has no signature");
  // The download must come over HTTP(S); anything else (a file on this machine, an FTP server, an
  // address relative to nothing) is refused here, where the manifest that named it is known.
  const auto address = net::parse_url(*url);
  if (!address)
    return base::err("the update manifest's url \"", *url, "\" for ", platform,
                     " is not an absolute http or https address");
  // The scheme is tested apart from parsing so that the error can name the scheme that was
  // refused.
  if (address->scheme != "http" && address->scheme != "https")
    return base::err("the update manifest's url \"", *url, "\" for ", platform, " is a ", address->scheme,
                     ": address; updates are downloaded over http or https only");
  r.url = std::move(*url);
  r.signature = std::move(*signature);
  return std::optional<Release>(std::move(r));
}

}  // namespace updater
