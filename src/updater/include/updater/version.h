#pragma once
// Release versions as "MAJOR.MINOR.PATCH", with an optional pre-release ("-beta.2") and build
// ("+abc") part, ordered the semantic-versioning way: a pre-release comes before its release,
// build metadata does not count.
#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace updater {

struct Version {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // dot-separated identifiers; empty for a release
  std::string build;
};

// nullopt for anything that is not a version; a leading "v" is allowed ("v1.2.0").
std::optional<Version> parse_version(std::string_view text);

std::strong_ordering compare(const Version& a, const Version& b);

}  // namespace updater
