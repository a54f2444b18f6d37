#pragma once
// "plugin:opener": handing addresses and files to the desktop's own programs.
//
//   open_url {url, with?}      -> null. The address must match one of the calling window's
//                                opener patterns ("https://*": the star stands for the rest of
//                                the address; schemes compare without regard to case). `with`, a
//                                program of the page's choosing, is refused.
//   reveal_item_in_dir {path}  -> null. Shows an existing file or folder (absolute path) in the
//                                file manager.
// Failures read "Failed to open URL: ..." and "Failed to reveal item: ...".
#include <base/result.h>
#include <shell/plugin.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace plugins {

// The desktop side. Both calls may block for a moment (they start a program and wait for its
// verdict); the plugin runs them on the blocking pool, never on the main thread.
class Opener {
 public:
  virtual ~Opener() = default;
  // Opens `url` with the desktop's default handler for its scheme.
  virtual base::Result<void> open_url(const std::string& url) = 0;
  // Shows `path` (which exists) selected in its folder.
  virtual base::Result<void> reveal(const std::filesystem::path& path) = 0;
};

// Linux: `xdg-open` (found through PATH, started without a shell) for addresses; the file
// manager's ShowItems over the session bus for files, else `xdg-open` on the containing folder.
std::shared_ptr<Opener> make_linux_opener();

// For tests: remembers what it was asked and answers with `failure` when one is set.
class SimulatedOpener final : public Opener {
 public:
  base::Result<void> open_url(const std::string& url) override;
  base::Result<void> reveal(const std::filesystem::path& path) override;
  void fail_with(std::string failure);
  std::vector<std::string> opened() const;
  std::vector<std::filesystem::path> revealed() const;

 private:
  mutable std::mutex mu_;
  std::string failure_;
  std::vector<std::string> opened_;
  std::vector<std::filesystem::path> revealed_;
};

// True when `url` matches one of the opener patterns. A pattern is literal text in which each
// run of stars stands for any text (slashes included); the scheme part of both sides is
// compared without regard to case. A URL holding control characters never matches.
bool opener_scope_allows(const std::vector<std::string>& patterns, std::string_view url);

std::unique_ptr<shell::Plugin> make_opener_plugin(std::shared_ptr<Opener> opener);

}  // namespace plugins
