#include <shortcuts/plugin.h>

#include <base/log.h>
#include <shell/app.h>
#include <shortcuts/shortcut_table.h>
#include <tavelin/command/table.h>

namespace tavelin::shortcuts {
namespace {

// One accelerator text or a list of them.
struct ShortcutTexts {
  std::vector<std::string> texts;
};
}  // namespace
}  // namespace tavelin::shortcuts

template <>
struct shell::WireReader<tavelin::shortcuts::ShortcutTexts> {
  static base::Result<tavelin::shortcuts::ShortcutTexts> read(const Json& v) {
    if (v.is_string()) return tavelin::shortcuts::ShortcutTexts{{v.get<std::string>()}};
    if (!v.is_array()) return invalid_type(v, "a string or a sequence of strings");
    BASE_TRY(auto list, read_wire<std::vector<std::string>>(v));
    return tavelin::shortcuts::ShortcutTexts{std::move(list)};
  }
};

namespace tavelin::shortcuts {
namespace {

// {"shortcuts": "ctrl+a"} or {"shortcuts": ["ctrl+a", ...]}; "shortcut" is accepted as well.
base::Result<std::vector<std::string>> shortcut_texts(shell::Invocation& inv, std::string_view command) {
  const bool singular = inv.has_json() && !inv.args().contains("shortcuts") && inv.args().contains("shortcut");
  BASE_TRY(auto args, read_args(inv, command, arg<ShortcutTexts>(singular ? "shortcut" : "shortcuts")));
  return std::move(std::get<0>(args).texts);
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
      a->main_thread().post([a, display, acc, state] { handle_shortcut_event(*a, display, acc, state); });
    });
    return {};
  }

  void handle(shell::App&, std::string_view command, shell::Invocation inv) override {
    auto texts = shortcut_texts(inv, command);
    if (!texts) return inv.reply.reject(texts.message());
    // Only grabs are limited: a page may still ask about or release any accelerator.
    const bool grab = command == "register";
    std::vector<Accelerator> parsed;
    for (const auto& t : *texts) {
      auto p = grab ? parse_global_accelerator(t) : parse_accelerator(t);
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
