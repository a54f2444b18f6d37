/*
 * Connects the key component to the app in two directions. Commands from the pages have their
 * texts read by ShortcutList, turned into accelerators by parse_all, and passed to the grabber.
 * Key events travel the other way: setup installs a handler that posts each one to the main
 * thread, where handle_shortcut_event looks up the action. The destructor removes that handler
 * again.
 */
#include <shortcuts/plugin.h>

#include <base/log.h>
#include <shell/app.h>
#include <shortcuts/shortcut_table.h>

namespace tavelin::shortcuts {
namespace {

// One accelerator text or a list of them.
struct ShortcutTexts {
  std::vector<std::string> texts;
};
}  // namespace
}  // namespace tavelin::shortcuts

// The anonymous namespace is closed above because a specialization has to be declared in a
// namespace that encloses the template, and before ShortcutList first uses it.
template <>
struct shell::WireReader<tavelin::shortcuts::ShortcutTexts> {
  static base::Result<tavelin::shortcuts::ShortcutTexts> read(const Json& v) {
    if (v.is_string()) return tavelin::shortcuts::ShortcutTexts{{v.get<std::string>()}};
    // Only the outer shape is checked here; an element that is not a string is left to the list
    // reader to refuse.
    if (!v.is_array()) return invalid_type(v, "a string or a sequence of strings");
    BASE_TRY(auto list, read_wire<std::vector<std::string>>(v));
    return tavelin::shortcuts::ShortcutTexts{std::move(list)};
  }
};

namespace tavelin::shortcuts {
namespace {

// {"shortcuts": "ctrl+a"} or {"shortcuts": ["ctrl+a", ...]}; "shortcut" is accepted as well.
struct ShortcutList {
  using type = std::vector<std::string>;
  base::Result<type> read(shell::Invocation& inv, std::string_view command) const {
    // "shortcuts" wins when both names are present. With neither, the reader is asked for
    // "shortcuts", so that is the name it looks for.
    const bool singular = inv.has_json() && !inv.args().contains("shortcuts") && inv.args().contains("shortcut");
    BASE_TRY(auto args, shell::read_args(inv, command, shell::arg<ShortcutTexts>(singular ? "shortcut" : "shortcuts")));
    return std::move(std::get<0>(args).texts);
  }
};

// Only grabs are limited: a page may still ask about or release any accelerator.
base::Result<std::vector<Accelerator>> parse_all(const std::vector<std::string>& texts, bool grab) {
  // Texts are all parsed before the caller acts on any, so one bad text means that nothing is
  // registered or released.
  std::vector<Accelerator> parsed;
  for (const auto& t : texts) {
    auto p = grab ? parse_global_accelerator(t) : parse_accelerator(t);
    if (!p) return base::err("Invalid shortcut '", t, "': ", p.message());
    parsed.push_back(*p);
  }
  return parsed;
}

class GlobalShortcutPlugin final : public shell::Plugin {
 public:
  GlobalShortcutPlugin(std::shared_ptr<KeyGrabber> keys, std::shared_ptr<window::Display> display)
      : keys_(std::move(keys)), display_(std::move(display)) {
    auto grabber = keys_;
    commands_.add_sync("is_registered", ShortcutList{},
                       [grabber](shell::CommandContext&, std::vector<std::string> texts) -> base::Result<Json> {
                         BASE_TRY(auto parsed, parse_all(texts, false));
                         // An empty list answers false; without this start value it would count as
                         // all registered.
                         bool all = !parsed.empty();
                         for (const auto& p : parsed) all = all && grabber->is_registered(p);
                         return Json(all);
                       });
    commands_.add_sync("register", ShortcutList{},
                       [grabber](shell::CommandContext&, std::vector<std::string> texts) -> base::Result<void> {
                         BASE_TRY(auto parsed, parse_all(texts, true));
                         // Stops at the first refusal and returns its error; shortcuts registered
                         // before it in the list stay registered.
                         for (const auto& p : parsed) BASE_TRY_VOID(grabber->register_shortcut(p));
                         return {};
                       });
    commands_.add_sync("unregister", ShortcutList{},
                       [grabber](shell::CommandContext&, std::vector<std::string> texts) -> base::Result<void> {
                         BASE_TRY(auto parsed, parse_all(texts, false));
                         for (const auto& p : parsed) BASE_TRY_VOID(grabber->unregister_shortcut(p));
                         return {};
                       });
  }
  ~GlobalShortcutPlugin() override {
    // The grabber is shared and may outlive the plugin, while the handler holds a plain pointer to
    // the app.
    if (keys_) keys_->set_handler(nullptr);
  }

  std::string_view name() const override { return "global-shortcut"; }

  base::Result<void> setup(shell::App& app) override {
    if (!keys_) return base::err("no key component");
    // Only a warning: setup still succeeds, so an app without key grabbing can start.
    if (auto why = keys_->unavailable_reason(); !why.empty())
      base::log::warn("tavelin::shortcuts", "global shortcuts will not work", {{"reason", why}});
    shell::App* a = &app;
    auto display = display_;
    // The key component reports on its own thread; the handler belongs on the main thread.
    keys_->set_handler([a, display](const Accelerator& acc, KeyState state) {
      // `acc` is captured by value because the reference need not outlive the handler call,
      // whereas the posted task runs later.
      a->main_thread().post([a, display, acc, state] { handle_shortcut_event(*a, display, acc, state); });
    });
    return {};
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
