#pragma once
// The configuration compiled into the program: package information, the configured window,
// the permission set and the embedded web assets. Nothing here is read from disk at run time.
#include <base/result.h>
#include <shell/config.h>

#include <span>

namespace tavelin {

inline constexpr const char* kDatabaseUrl = "sqlite:tavelin.db";
inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// Parses the embedded configuration texts and attaches the asset table.
base::Result<shell::Context> build_context(std::span<const shell::Asset> assets);

// The texts as embedded at build time (exposed for tests).
std::string_view embedded_app_config();
std::string_view embedded_capabilities();

// Parses a configuration pair into a context (no assets).
base::Result<shell::Context> parse_context(std::string_view app_config, std::string_view capabilities);

}  // namespace tavelin
