#include <shortcuts/plugin.h>

#include <base/log.h>
#include <shell/app.h>
#include <shortcuts/shortcut_table.h>

namespace tavelin::shortcuts {
namespace {

// {"shortcuts": "ctrl+a"} or {"shortcuts": ["ctrl+a", ...]}; "shortcut" is accepted as well.
base::Result<std::vector<std::string>> shortcut_texts(const shell::Invocation& inv) {
  const auto& args = inv.args();
  const char* key = args.contains("shortcuts") ? "shortcuts" : "shortcut";
  auto it = args.find(key);
  if (it == args.end()) return base::err("missing required key shortcuts");
  if (it->is_string()) return std::vector<std::string>{it->get<std::string>()};
  auto list = WireReader<std::vector<std::string>>::read(*it);
  if (!list) return base::err("invalid args `", key, "`: ", list.message());
  return std::move(list).value();
}

class GlobalShortcutPlugin final : public shell::Plugin {
 public:
  GlobalShortcutPlugin(std::shared_ptr<KeyGrabber> keys, std::shared_ptr<window::Display> display)
      : keys_(std::move(keys)), display_(std::move(display)) {}
  ~GlobalShortcutPlugin() override {
    if (keys_) keys_->set_handler(nullptr);
  }

  std::string_view name() const override { return "global-shortcut"; }

  base::Result<void> setup(shell::App& app) override {
    if (!keys_) return base::err("no key component");
    if (auto why = keys_->unavailable_reason(); !why.empty())
      base::log::warn("tavelin::shortcuts", "global shortcuts will not work", {{"reason", why}});
    shell::App* a = &app;
    auto display = display_;
    // The key component reports on its own thread; the handler belongs on the main thread.
    keys_->set_handler([a, display](const Accelerator& acc, KeyState state) {
      a->run_on_main([a, display, acc, state] { handle_shortcut_event(*a, display, acc, state); });
    });
    return {};
  }

  void handle(shell::App&, std::string_view command, shell::Invocation inv) override {
    auto texts = shortcut_texts(inv);
    if (!texts) return inv.reply.reject(texts.message());
    std::vector<Accelerator> parsed;
    for (const auto& t : *texts) {
      auto p = parse_accelerator(t);
      if (!p) return inv.reply.reject("Invalid shortcut '" + t + "': " + p.message());
      parsed.push_back(*p);
    }
    if (command == "is_registered") {
      bool all = !parsed.empty();
      for (const auto& p : parsed) all = all && keys_->is_registered(p);
      return inv.reply.resolve(all);
    }
    if (command == "register" || command == "unregister") {
      for (const auto& p : parsed) {
        auto r = command == "register" ? keys_->register_shortcut(p) : keys_->unregister_shortcut(p);
        if (!r) return inv.reply.reject(r.message());
      }
      return inv.reply.resolve(nullptr);
    }
    inv.reply.reject("Command plugin:global-shortcut|" + std::string(command) + " not found");
  }

 private:
  std::shared_ptr<KeyGrabber> keys_;
  std::shared_ptr<window::Display> display_;
};

}  // namespace

std::unique_ptr<shell::Plugin> make_global_shortcut_plugin(std::shared_ptr<KeyGrabber> keys,
                                                           std::shared_ptr<window::Display> display) {
  return std::make_unique<GlobalShortcutPlugin>(std::move(keys), std::move(display));
}

}  // namespace tavelin::shortcuts
