#include <plugins/dialog.h>

#include <shell/app.h>
#include <tavelin/command/table.h>

#include <cctype>

template <>
struct shell::WireReader<plugins::FileFilter> {
  static base::Result<plugins::FileFilter> read(const Json& v) {
    BASE_TRY_VOID(expect_record(v, "DialogFilter"));
    plugins::FileFilter f;
    auto name = read_field<std::string>(v, "name");
    if (!name) return name.error();
    auto extensions = read_field<std::vector<std::string>>(v, "extensions");
    if (!extensions) return extensions.error();
    f.name = std::move(*name);
    for (auto& e : *extensions) {
      while (e.starts_with('.')) e.erase(0, 1);
      if (e.empty() || e.find('/') != std::string::npos) return invalid_value(Json(e), "a file extension");
      f.extensions.push_back(std::move(e));
    }
    return f;
  }
};

namespace plugins {

using base::Json;

namespace {

template <class T>
base::Result<T> option(const shell::Invocation& inv, const Json& options, const char* key) {
  auto r = tavelin::read_field<T>(options, key);
  if (!r) return base::Error{tavelin::invalid_args_text("options", inv.command, std::string(key) + ": " + r.message())};
  return r;
}

base::Result<FileDialogOptions> file_options(const shell::Invocation& inv, bool save) {
  auto given = tavelin::read_arg<std::optional<Json>>(inv.args(), inv.command, "options");
  if (!given) return given.error();
  const Json options = given->value_or(Json::object());
  if (!options.is_object())
    return base::Error{tavelin::invalid_args_text("options", inv.command, tavelin::invalid_type(options, "a map").message)};
  FileDialogOptions out;
  out.mode = save ? FileDialogOptions::Mode::save : FileDialogOptions::Mode::open;
  auto title = option<std::optional<std::string>>(inv, options, "title");
  if (!title) return title.error();
  out.title = title->value_or("");
  auto filters = option<std::optional<std::vector<FileFilter>>>(inv, options, "filters");
  if (!filters) return filters.error();
  out.filters = filters->value_or(std::vector<FileFilter>{});
  auto path = option<std::optional<std::string>>(inv, options, "defaultPath");
  if (!path) return path.error();
  out.default_path = std::move(*path);
  if (!save) {
    auto multiple = option<std::optional<bool>>(inv, options, "multiple");
    if (!multiple) return multiple.error();
    out.multiple = multiple->value_or(false);
    auto directory = option<std::optional<bool>>(inv, options, "directory");
    if (!directory) return directory.error();
    if (directory->value_or(false)) out.mode = FileDialogOptions::Mode::open_folder;
  }
  return out;
}

base::Result<MessageDialogOptions> message_options(const shell::Invocation& inv, MessageDialogOptions::Buttons buttons) {
  MessageDialogOptions out;
  out.buttons = buttons;
  auto message = tavelin::read_arg<std::string>(inv.args(), inv.command, "message");
  if (!message) return message.error();
  out.message = std::move(*message);
  auto title = tavelin::read_arg<std::optional<std::string>>(inv.args(), inv.command, "title");
  if (!title) return title.error();
  out.title = title->value_or("");
  auto kind = tavelin::read_arg<std::optional<std::string>>(inv.args(), inv.command, "kind");
  if (!kind) return kind.error();
  const std::string k = kind->value_or("info");
  if (k == "info") out.kind = MessageDialogOptions::Kind::info;
  else if (k == "warning") out.kind = MessageDialogOptions::Kind::warning;
  else if (k == "error") out.kind = MessageDialogOptions::Kind::error;
  else
    return base::Error{tavelin::invalid_args_text(
        "kind", inv.command, tavelin::invalid_value(Json(k), "one of \"info\", \"warning\", \"error\"").message)};
  auto ok = tavelin::read_arg<std::optional<std::string>>(inv.args(), inv.command, "okLabel");
  if (!ok) return ok.error();
  out.ok_label = std::move(*ok);
  auto cancel = tavelin::read_arg<std::optional<std::string>>(inv.args(), inv.command, "cancelLabel");
  if (!cancel) return cancel.error();
  out.cancel_label = std::move(*cancel);
  return out;
}

class DialogPlugin final : public shell::Plugin {
 public:
  explicit DialogPlugin(std::shared_ptr<Dialogs> dialogs) : dialogs_(std::move(dialogs)) {}
  std::string_view name() const override { return "dialog"; }

  void handle(shell::App&, std::string_view command, shell::Invocation inv) override {
    if (command == "open" || command == "save") return files(std::move(inv), command == "save");
    using Buttons = MessageDialogOptions::Buttons;
    if (command == "message") return ask(std::move(inv), Buttons::ok);
    if (command == "ask") return ask(std::move(inv), Buttons::yes_no);
    if (command == "confirm") return ask(std::move(inv), Buttons::ok_cancel);
    inv.reply.reject("Command plugin:dialog|" + std::string(command) + " not found");
  }

 private:
  void files(shell::Invocation inv, bool save) {
    auto options = file_options(inv, save);
    if (!options) return inv.reply.reject(options.message());
    const bool many = options->multiple;
    auto shared = std::make_shared<shell::Invocation>(std::move(inv));
    dialogs_->choose_files(*options, shared->window.get(), [shared, many](std::optional<std::vector<std::string>> paths) {
      if (!paths || paths->empty()) return shared->reply.resolve(nullptr);
      if (many) return shared->reply.resolve(Json(*paths));
      shared->reply.resolve(Json(paths->front()));
    });
  }

  void ask(shell::Invocation inv, MessageDialogOptions::Buttons buttons) {
    auto options = message_options(inv, buttons);
    if (!options) return inv.reply.reject(options.message());
    const bool answers = buttons != MessageDialogOptions::Buttons::ok;
    auto shared = std::make_shared<shell::Invocation>(std::move(inv));
    dialogs_->ask(*options, shared->window.get(), [shared, answers](bool accepted) {
      shared->reply.resolve(answers ? Json(accepted) : Json(nullptr));
    });
  }

  std::shared_ptr<Dialogs> dialogs_;
};

}  // namespace

std::string case_insensitive_glob(std::string_view extension) {
  if (extension == "*") return "*";
  std::string out = "*.";
  for (unsigned char c : extension) {
    if (std::isalpha(c)) {
      out += '[';
      out += static_cast<char>(std::tolower(c));
      out += static_cast<char>(std::toupper(c));
      out += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      // Taken literally: a bracket of one character matches just that character.
      out += '[';
      out += static_cast<char>(c);
      out += ']';
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::unique_ptr<shell::Plugin> make_dialog_plugin(std::shared_ptr<Dialogs> dialogs) {
  return std::make_unique<DialogPlugin>(std::move(dialogs));
}

void SimulatedDialogs::choose_files(const FileDialogOptions& options, shell::Window* parent,
                                    std::function<void(std::optional<std::vector<std::string>>)> done) {
  requests.push_back({options, std::nullopt, parent ? parent->label() : std::string()});
  done(files_answer);
}

void SimulatedDialogs::ask(const MessageDialogOptions& options, shell::Window* parent, std::function<void(bool)> done) {
  requests.push_back({std::nullopt, options, parent ? parent->label() : std::string()});
  done(ask_answer);
}

}  // namespace plugins
