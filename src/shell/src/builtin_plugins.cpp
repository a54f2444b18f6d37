/*
 * Answers the commands of two plugins: `app` returns package facts, `event` passes page events on
 * to App. Each handle() compares the command text in turn, replies through inv.reply and returns
 * at once, so a call gets one reply. The event plugin tests the command first, then the event
 * name, and only then what that one command needs. The helpers return nullopt for a bad argument,
 * which handle() turns into a rejection.
 */
#include "builtin_plugins.h"

#include <shell/app.h>

namespace shell::detail {

// Plugin `app` with command `foo` gives `Command plugin:app|foo not found`.
std::string unknown_plugin_command(std::string_view plugin, std::string_view command) {
  return "Command plugin:" + std::string(plugin) + "|" + std::string(command) + " not found";
}

namespace {

class AppPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "app"; }
  void handle(App& app, std::string_view command, Invocation inv) override {
    const PackageInfo& pkg = app.package();
    if (command == "name") return inv.reply.resolve(pkg.product_name);
    if (command == "version") return inv.reply.resolve(pkg.version);
    if (command == "identifier") return inv.reply.resolve(pkg.identifier);
    // The Linux build ships as a Debian package only, so the bundle format is fixed.
    if (command == "bundle_type") return inv.reply.resolve("deb");
    if (command == "shell_version") return inv.reply.resolve(std::string(shell_version()));
    inv.reply.reject(unknown_plugin_command(name(), command));
  }
};

// The page names a target either by its label or as {kind, label}.
std::optional<std::string> target_label(const base::Json& target) {
  if (target.is_string()) return target.get<std::string>();
  if (target.is_object()) {
    // Only `label` is read and `kind` is ignored; a missing or non-string label ends in nullopt.
    auto it = target.find("label");
    if (it != target.end() && it->is_string()) return it->get<std::string>();
  }
  return std::nullopt;
}

std::optional<std::string> event_name(const base::Json& args) {
  auto it = args.find("event");
  // get_ref throws on a value of another type, so is_string() has to be tested before it.
  if (it == args.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
  return it->get<std::string>();
}

class EventPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "event"; }
  void handle(App& app, std::string_view command, Invocation inv) override {
    // Tested before the arguments, so an unknown command is reported as unknown even when its
    // `event` is missing too.
    if (command != "emit" && command != "emit_to" && command != "listen" && command != "unlisten")
      return inv.reply.reject(unknown_plugin_command(name(), command));
    const base::Json& args = inv.args();
    auto event = event_name(args);
    if (!event) return inv.reply.reject("invalid args `event` for command `" + std::string(command) +
                                        "`: expected a non-empty event name");
    // Indexing a const Json with an absent key is undefined behaviour, hence the contains() test.
    // An absent payload is emitted as null.
    const base::Json payload = args.contains("payload") ? args["payload"] : base::Json();
    const std::string label = inv.window ? inv.window->label() : std::string();
    if (command == "emit") {
      app.emit(*event, payload);
      return inv.reply.resolve(nullptr);
    }
    if (command == "emit_to") {
      auto target = args.contains("target") ? target_label(args["target"]) : std::nullopt;
      if (!target) return inv.reply.reject("invalid args `target` for command `emit_to`: expected a window label");
      app.emit_to(*target, *event, payload);
      return inv.reply.resolve(nullptr);
    }
    if (command == "listen") {
      if (!inv.window) return inv.reply.reject("listen needs a calling window");
      return inv.reply.resolve(app.page_listen(label, *event));
    }
    if (command == "unlisten") {
      auto it = args.find("eventId");
      // is_number_unsigned() turns away negative and fractional numbers before the conversion to
      // ListenerId.
      if (it == args.end() || !it->is_number_unsigned())
        return inv.reply.reject("invalid args `eventId` for command `unlisten`: expected an event id");
      // Unlistening twice is harmless: the page's unlisten function may run more than once.
      app.page_unlisten_id(label, it->get<App::ListenerId>());
      return inv.reply.resolve(nullptr);
    }
  }
};

}  // namespace

std::unique_ptr<Plugin> make_app_plugin() { return std::make_unique<AppPlugin>(); }
std::unique_ptr<Plugin> make_event_plugin() { return std::make_unique<EventPlugin>(); }

}  // namespace shell::detail
