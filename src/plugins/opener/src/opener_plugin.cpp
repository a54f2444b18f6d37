/*
 * Lets pages ask the desktop to open an address or show a file in its folder, through two
 * asynchronous commands. An address first has to match the URL patterns granted to the calling
 * window; a path has to be absolute and exist. What passes goes to the shared Opener on the
 * blocking pool, and failures come back as error text with a prefix naming the command.
 * SimulatedOpener stands in for the desktop by recording requests or returning a preset failure,
 * with a mutex over its state because calls arrive from pool threads.
 */
#include <plugins/opener.h>

#include <base/log.h>
#include <plugins/blocking.h>
#include <shell/app.h>
#include <shell/config.h>

#include <algorithm>
#include <cctype>
#include <system_error>

namespace plugins {

namespace {
constexpr std::string_view kModule = "plugins::opener";

std::string lower_scheme(std::string_view text) {
  std::string out(text);
  const auto colon = out.find(':');
  if (colon == std::string::npos) return out;
  std::transform(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(colon), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// "https://*" reads as "https:// and anything": the shell's glob keeps "*" out of path
// segments, so every run of stars becomes "**" before matching.
std::string any_text_pattern(std::string_view pattern) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size();) {
    if (pattern[i] == '*') {
      while (i < pattern.size() && pattern[i] == '*') ++i;
      // The inner loop has consumed the whole run, so "a*b" and "a***b" both give "a**b", and a
      // pattern already written with "**" keeps its meaning.
      out += "**";
    } else {
      out += pattern[i++];
    }
  }
  return out;
}

// The scheme and host of an address, for the log: the rest may carry tokens.
std::string loggable(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return "(no scheme)";
  std::string out(url.substr(0, colon + 1));
  if (url.substr(colon + 1).starts_with("//")) {
    const auto host_start = colon + 3;
    const auto host_end = url.find_first_of("/?#", host_start);
    out += "//";
    out += url.substr(host_start, host_end == std::string_view::npos ? std::string_view::npos : host_end - host_start);
  }
  return out;
}

class OpenerPlugin final : public shell::Plugin {
 public:
  explicit OpenerPlugin(std::shared_ptr<Opener> opener) : opener_(std::move(opener)) {
    using shell::arg;
    using shell::opt;
    using Reply = shell::Task<base::Result<void>>;
    // The handlers capture this shared pointer rather than the plugin, so they use none of its
    // members.
    auto op = opener_;
    commands_.add_async("open_url", arg<std::string>("url"), opt<std::string>("with"),
                        [op](shell::CommandContext c, std::string url, std::optional<std::string> with) -> Reply {
                          // Naming the program would let a page start any program it likes with an argument of
                          // its choosing; only the desktop's own handler is used.
                          if (with)
                            co_return base::err("Failed to open URL: opening with a chosen program is not supported");
                          // A call without a window is checked under the empty label instead of
                          // skipping the scope check.
                          const std::string label = c.window ? c.window->label() : std::string();
                          if (!opener_scope_allows(c.app->context().permissions.url_scope(label, "opener"), url)) {
                            base::log::warn(kModule, "address refused", {{"window", label}, {"url", loggable(url)}});
                            co_return base::err("Failed to open URL: ", url, " is not an allowed address");
                          }
                          // The job owns copies of the opener and the address because it runs on
                          // another thread while this coroutine is suspended.
                          auto job = [op, url] { return op->open_url(url); };
                          auto r = co_await on_blocking_pool(*c.app, std::move(job));
                          if (!r) {
                            base::log::warn(kModule, "open failed", {{"url", loggable(url)}, {"error", r.message()}});
                            co_return base::err("Failed to open URL: ", r.message());
                          }
                          base::log::debug(kModule, "opened", {{"url", loggable(url)}});
                          co_return base::Result<void>{};
                        });
    commands_.add_async("reveal_item_in_dir", arg<std::string>("path"),
                        [op](shell::CommandContext c, std::string text) -> Reply {
                          std::filesystem::path path(text);
                          if (!path.is_absolute())
                            co_return base::err("Failed to reveal item: not an absolute path: ", text);
                          // With an error code, exists() does not throw: a path that cannot be
                          // examined reads as absent and is refused like a missing one.
                          std::error_code ec;
                          if (!std::filesystem::exists(path, ec))
                            co_return base::err("Failed to reveal item: no such file or folder: ", text);
                          auto job = [op, path] { return op->reveal(path); };
                          auto r = co_await on_blocking_pool(*c.app, std::move(job));
                          if (!r) co_return base::err("Failed to reveal item: ", r.message());
                          co_return base::Result<void>{};
                        });
  }
  std::string_view name() const override { return "opener"; }

 private:
  std::shared_ptr<Opener> opener_;
};

}  // namespace

bool opener_scope_allows(const std::vector<std::string>& patterns, std::string_view url) {
  if (url.empty()) return false;
  // Control characters are refused before matching, since "**" could otherwise cover them. Taking
  // the byte as unsigned keeps UTF-8 bytes from 0x80 up from comparing as negative and being
  // refused.
  if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; })) return false;
  const std::string subject = lower_scheme(url);
  return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) {
    return shell::glob_match(any_text_pattern(lower_scheme(p)), subject);
  });
}

std::unique_ptr<shell::Plugin> make_opener_plugin(std::shared_ptr<Opener> opener) {
  return std::make_unique<OpenerPlugin>(std::move(opener));
}

base::Result<void> SimulatedOpener::open_url(const std::string& url) {
  std::lock_guard lock(mu_);
  // A set failure returns before the recording, so opened() lists only the requests that
  // succeeded.
  if (!failure_.empty()) return base::Error{failure_};
  opened_.push_back(url);
  return {};
}

base::Result<void> SimulatedOpener::reveal(const std::filesystem::path& path) {
  std::lock_guard lock(mu_);
  if (!failure_.empty()) return base::Error{failure_};
  revealed_.push_back(path);
  return {};
}

// The failure applies to both open_url and reveal until it is replaced; an empty text makes them
// succeed again.
void SimulatedOpener::fail_with(std::string failure) {
  std::lock_guard lock(mu_);
  failure_ = std::move(failure);
}

std::vector<std::string> SimulatedOpener::opened() const {
  std::lock_guard lock(mu_);
  return opened_;
}

std::vector<std::filesystem::path> SimulatedOpener::revealed() const {
  std::lock_guard lock(mu_);
  return revealed_;
}

}  // namespace plugins
