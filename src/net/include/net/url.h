#pragma once
// URLs as the WHATWG URL Standard parses and writes them (what browsers and Node's URL class
// do): scheme and host lower-cased, default ports dropped, dot segments resolved, each part
// percent-encoded with its own set, internationalised host names to ASCII (IDNA, libidn2).
// Only absolute URLs are parsed: there is never a base to resolve against.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace net {

struct Url {
  std::string scheme;  // lower-case, without the ':'
  std::string username;
  std::string password;
  std::optional<std::string> host;         // serialized: a domain, an IPv4 address, "[v6]", an opaque host or ""
  std::optional<std::uint16_t> port;       // absent when it is the scheme's default
  std::vector<std::string> path;           // the segments of a hierarchical path
  std::optional<std::string> opaque_path;  // "mailto:x" has one instead
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool special() const;
  // The URL written back in its canonical form (the href).
  std::string serialize() const;
};

// nullopt when `input` is not an absolute URL.
std::optional<Url> parse_url(std::string_view input);

// The canonical form of `input`, or nullopt when it does not parse.
std::optional<std::string> canonical_url(std::string_view input);

}  // namespace net
