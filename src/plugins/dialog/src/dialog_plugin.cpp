/*
 * Answers a page's requests for file choosers, messages and questions by showing them through a
 * shared Dialogs and turning the outcome into JSON. The WireReader specialisations first check and
 * convert the arguments, so the handlers receive parsed options. Each handler hands its Responder
 * to the `done` callback, and the reply goes out when that callback runs, which may be long after
 * the handler has returned. A glob builder for extensions and a test double that answers
 * immediately complete the code.
 */
#include <plugins/dialog.h>

#include <shell/app.h>

#include <cctype>

namespace plugins {
namespace {

// The `options` of `open` and of `save`.
template <FileDialogOptions::Mode M>
struct FileOptions {
  // The mode is a template parameter so that `open` and `save` get distinct types and thus
  // distinct readers. A default-made value holds Mode::open for either, so the mode must be set
  // separately.
  FileDialogOptions value;
};
using OpenOptions = FileOptions<FileDialogOptions::Mode::open>;
using SaveOptions = FileOptions<FileDialogOptions::Mode::save>;

// The arguments of `message`, `ask` and `confirm`: {message, title?, kind?, okLabel?, cancelLabel?}.
struct Question {
  using type = MessageDialogOptions;
  MessageDialogOptions::Buttons buttons;
  base::Result<MessageDialogOptions> read(shell::Invocation& inv, std::string_view command) const;
};

}  // namespace
}  // namespace plugins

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
      // Checked after the leading dots are gone: ".tar.gz" becomes "tar.gz" and passes, while "."
      // becomes empty and is refused, as is "a/b". One bad entry rejects the whole filter.
      if (e.empty() || e.find('/') != std::string::npos) return invalid_value(Json(e), "a file extension");
      f.extensions.push_back(std::move(e));
    }
    return f;
  }
};

// A bad option names itself: "filters: missing field `extensions`".
template <plugins::FileDialogOptions::Mode M>
struct shell::WireReader<plugins::FileOptions<M>> {
  template <class T>
  static base::Result<T> option(const Json& options, const char* key) {
    auto r = read_field<T>(options, key);
    if (!r) return base::err(key, ": ", r.message());
    return r;
  }
  static base::Result<plugins::FileOptions<M>> read(const Json& options) {
    if (!options.is_object()) return invalid_type(options, "a map");
    plugins::FileDialogOptions out;
    out.mode = M;
    BASE_TRY(auto title, option<std::optional<std::string>>(options, "title"));
    out.title = title.value_or("");
    BASE_TRY(auto filters, option<std::optional<std::vector<plugins::FileFilter>>>(options, "filters"));
    out.filters = filters.value_or(std::vector<plugins::FileFilter>{});
    BASE_TRY(out.default_path, option<std::optional<std::string>>(options, "defaultPath"));
    // For `save` these two keys are not even looked at: a wrongly typed `multiple` is no error
    // there, and the reply stays a single path.
    if constexpr (M != plugins::FileDialogOptions::Mode::save) {
      BASE_TRY(auto multiple, option<std::optional<bool>>(options, "multiple"));
      out.multiple = multiple.value_or(false);
      BASE_TRY(auto directory, option<std::optional<bool>>(options, "directory"));
      if (directory.value_or(false)) out.mode = plugins::FileDialogOptions::Mode::open_folder;
    }
    return plugins::FileOptions<M>{std::move(out)};
  }
};

template <>
struct shell::WireReader<plugins::MessageDialogOptions::Kind> {
  static base::Result<plugins::MessageDialogOptions::Kind> read(const Json& v) {
    using Kind = plugins::MessageDialogOptions::Kind;
    // get_ref needs the value to hold a string, so the type is settled first. The names match
    // exactly: "Warning" is refused.
    if (!v.is_string()) return invalid_type(v, "a string");
    const auto& k = v.get_ref<const std::string&>();
    if (k == "info") return Kind::info;
    if (k == "warning") return Kind::warning;
    if (k == "error") return Kind::error;
    return invalid_value(v, "one of \"info\", \"warning\", \"error\"");
  }
};

namespace plugins {

using base::Json;

namespace {

base::Result<MessageDialogOptions> Question::read(shell::Invocation& inv, std::string_view command) const {
  using shell::arg;
  using shell::opt;
  using Kind = MessageDialogOptions::Kind;
  BASE_TRY(auto args,
           shell::read_args(inv, command, arg<std::string>("message"), opt<std::string>("title"), opt<Kind>("kind"),
                            opt<std::string>("okLabel"), opt<std::string>("cancelLabel")));
  auto& [message, title, kind, ok, cancel] = args;
  MessageDialogOptions options;
  options.buttons = buttons;
  options.message = std::move(message);
  options.title = title.value_or("");
  options.kind = kind.value_or(Kind::info);
  options.ok_label = std::move(ok);
  options.cancel_label = std::move(cancel);
  return options;
}

// The body of a question row: shows the dialog; `message` answers null, the others the choice.
auto question_body(std::shared_ptr<Dialogs> d) {
  return [d](shell::CommandContext& c, shell::Responder reply, MessageDialogOptions options) {
    // Worked out now because `options` is gone once this handler returns, and `done` may run
    // later. With Buttons::ok an accepted dialog gives null; with yes_no or ok_cancel it gives
    // true. For the same reason a Dialogs that answers later must copy what it needs from the
    // options.
    const bool answers = options.buttons != MessageDialogOptions::Buttons::ok;
    // std::function demands a copyable callable; holding the Responder through a shared_ptr keeps
    // the lambda copyable without copying the Responder.
    auto shared = std::make_shared<shell::Responder>(std::move(reply));
    d->ask(options, c.window.get(),
           [shared, answers](bool accepted) { shared->resolve(answers ? Json(accepted) : Json(nullptr)); });
  };
}

class DialogPlugin final : public shell::Plugin {
 public:
  explicit DialogPlugin(std::shared_ptr<Dialogs> dialogs) : dialogs_(std::move(dialogs)) {
    using shell::opt;
    // The handlers capture this copy rather than `this`, so each keeps the Dialogs alive by
    // itself.
    auto d = dialogs_;
    commands_.add_deferred("open", opt<OpenOptions>("options"),
                           [d](shell::CommandContext& c, shell::Responder reply, std::optional<OpenOptions> options) {
                             choose(*d, c, std::move(reply), options ? options->value : OpenOptions{}.value);
                           });
    commands_.add_deferred("save", opt<SaveOptions>("options"),
                           [d](shell::CommandContext& c, shell::Responder reply, std::optional<SaveOptions> options) {
                             // Without options the mode is spelled out: SaveOptions{}.value would
                             // carry the default Mode::open and ask for the wrong chooser.
                             choose(*d, c, std::move(reply),
                                    options ? options->value
                                            : FileDialogOptions{.mode = FileDialogOptions::Mode::save});
                           });
    using Buttons = MessageDialogOptions::Buttons;
    commands_.add_deferred("message", Question{Buttons::ok}, question_body(d));
    commands_.add_deferred("ask", Question{Buttons::yes_no}, question_body(d));
    commands_.add_deferred("confirm", Question{Buttons::ok_cancel}, question_body(d));
  }
  std::string_view name() const override { return "dialog"; }

 private:
  static void choose(Dialogs& dialogs, shell::CommandContext& c, shell::Responder reply,
                     const FileDialogOptions& options) {
    const bool many = options.multiple;
    auto shared = std::make_shared<shell::Responder>(std::move(reply));
    dialogs.choose_files(options, c.window.get(), [shared, many](std::optional<std::vector<std::string>> paths) {
      // An empty list counts as cancelled, so front() below has an element to return. With `many`,
      // one pick still gives an array: ["/a"], not "/a".
      if (!paths || paths->empty()) return shared->resolve(nullptr);
      if (many) return shared->resolve(Json(*paths));
      shared->resolve(Json(paths->front()));
    });
  }

  std::shared_ptr<Dialogs> dialogs_;
};

}  // namespace

std::string case_insensitive_glob(std::string_view extension) {
  // Matches names with or without a dot. Passed through the loop it would become "*.[*]", which
  // matches just names ending in a dot and a star.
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
      // Digits and the like need no bracket: "mp3" gives "*.[mM][pP]3".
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
  // Recorded before `done` runs, so the callback already finds its request in the list. The answer
  // is copied and stays set for later calls; `done` runs before this method returns.
  requests.push_back({options, std::nullopt, parent ? parent->label() : std::string()});
  done(files_answer);
}

void SimulatedDialogs::ask(const MessageDialogOptions& options, shell::Window* parent, std::function<void(bool)> done) {
  requests.push_back({std::nullopt, options, parent ? parent->label() : std::string()});
  done(ask_answer);
}

}  // namespace plugins
