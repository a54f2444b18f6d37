// The desktop's default handlers on Linux: xdg-open and the file manager's D-Bus interface.
#include <plugins/opener.h>

#include <base/log.h>
#include <base/process.h>

#include <gio/gio.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <sys/wait.h>

namespace plugins {

namespace {
constexpr std::string_view kModule = "plugins::opener";
// How long a handler may take to say whether it took the address. One still running after this
// has taken it (a browser that stays in the foreground, say) and is left to run.
constexpr auto kVerdictWait = std::chrono::seconds(3);

// Starts argv[0] through PATH with the given arguments (base::spawn_program: no shell, its input
// from /dev/null, none of our descriptors) and waits a bounded time for its exit status.
base::Result<void> run_handler(const std::vector<std::string>& argv) {
  const auto started = base::spawn_program(argv);
  if (started.error == ENOENT) return base::err(argv[0], " is not installed");
  if (!started) return base::err("could not start ", argv[0], ": ", std::strerror(started.error));
  auto ended = base::wait_for_exit(started.pid, kVerdictWait);
  if (!ended) return base::err("lost track of ", argv[0], ": ", ended.message());
  if (!*ended) {
    // Still running: it has the address. It is collected when it ends.
    base::reap_when_done(started.pid);
    return {};
  }
  const int status = **ended;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFEXITED(status)) {
    // xdg-open's own exit codes.
    switch (WEXITSTATUS(status)) {
      case 3: return base::err("no program is set up to open it");
      case 2: return base::err("it does not exist");
      default: return base::err(argv[0], " failed (exit status ", std::to_string(WEXITSTATUS(status)), ")");
    }
  }
  return base::err(argv[0], " ended by signal ", std::to_string(WTERMSIG(status)));
}

template <class T>
struct GFree {
  void operator()(T* p) const { g_free(p); }
};

// The file manager's org.freedesktop.FileManager1.ShowItems, if one is on the session bus.
base::Result<void> show_items(const std::filesystem::path& path) {
  GError* error = nullptr;
  std::unique_ptr<gchar, GFree<gchar>> uri(g_filename_to_uri(path.c_str(), nullptr, &error));
  if (!uri) {
    std::string why = error ? error->message : "not a file name";
    g_clear_error(&error);
    return base::err(why);
  }
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::string why = error ? error->message : "no session bus";
    g_clear_error(&error);
    return base::err(why);
  }
  const gchar* uris[] = {uri.get(), nullptr};
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                "org.freedesktop.FileManager1", "ShowItems",
                                                g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                5000, nullptr, &error);
  g_object_unref(bus);
  if (!reply) {
    std::string why = error ? error->message : "no answer";
    g_clear_error(&error);
    return base::err(why);
  }
  g_variant_unref(reply);
  return {};
}

class LinuxOpener final : public Opener {
 public:
  base::Result<void> open_url(const std::string& url) override { return run_handler({"xdg-open", url}); }

  base::Result<void> reveal(const std::filesystem::path& path) override {
    auto shown = show_items(path);
    if (shown) return {};
    base::log::debug(kModule, "no file manager on the bus; opening the folder", {{"error", shown.message()}});
    const auto folder = path.has_parent_path() ? path.parent_path() : path;
    return run_handler({"xdg-open", folder.string()});
  }
};

}  // namespace

std::shared_ptr<Opener> make_linux_opener() { return std::make_shared<LinuxOpener>(); }

}  // namespace plugins
