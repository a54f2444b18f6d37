#pragma once
// "plugin:dialog": the desktop's own file, message and question dialogs, shown over the
// calling window.
//
//   open {options: {title?, multiple?, directory?, filters?: [{name, extensions}], defaultPath?}}
//        -> null when cancelled; the chosen path; with `multiple`, an array of paths
//   save {options: {title?, filters?, defaultPath?}}          -> null when cancelled, or the path
//   message {message, title?, kind?, okLabel?}                -> null once dismissed
//   ask {message, title?, kind?, okLabel?, cancelLabel?}      -> true for "Yes", false for "No"
//   confirm {message, title?, kind?, okLabel?, cancelLabel?}  -> true for "OK", false for "Cancel"
// `kind` is "info" (default), "warning" or "error". Closing a dialog counts as cancelling it.
// Extensions match without regard to case ("pdf" also takes "REPORT.PDF").
#include <base/result.h>
#include <shell/plugin.h>
#include <shell/window.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plugins {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
  bool operator==(const FileFilter&) const = default;
};

struct FileDialogOptions {
  enum class Mode { open, open_folder, save };
  Mode mode = Mode::open;
  std::string title;
  bool multiple = false;
  std::vector<FileFilter> filters;
  std::optional<std::string> default_path;
};

struct MessageDialogOptions {
  enum class Kind { info, warning, error };
  enum class Buttons { ok, ok_cancel, yes_no };
  std::string message;
  std::string title;
  Kind kind = Kind::info;
  Buttons buttons = Buttons::ok;
  std::optional<std::string> ok_label;      // replaces "OK" / "Yes"
  std::optional<std::string> cancel_label;  // replaces "Cancel" / "No"
};

// The desktop's dialogs. Called on the main thread; `done` runs once, on the main thread, when
// the user has answered (or at once when the dialog could not be shown). `parent` is the calling
// window, or null.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // nullopt: cancelled.
  virtual void choose_files(const FileDialogOptions& options, shell::Window* parent,
                            std::function<void(std::optional<std::vector<std::string>>)> done) = 0;
  // true: the accepting button.
  virtual void ask(const MessageDialogOptions& options, shell::Window* parent, std::function<void(bool)> done) = 0;
};

// GTK's file chooser and message dialogs, modal over the calling window and kept above it.
std::shared_ptr<Dialogs> make_gtk_dialogs();

// A shell glob that matches the extension in any letter case: "pdf" -> "*.[pP][dD][fF]".
std::string case_insensitive_glob(std::string_view extension);

// For tests: remembers each request and answers with what the test set beforehand.
class SimulatedDialogs final : public Dialogs {
 public:
  struct Request {
    std::optional<FileDialogOptions> files;
    std::optional<MessageDialogOptions> message;
    std::string parent;  // the window's label
  };
  void choose_files(const FileDialogOptions& options, shell::Window* parent,
                    std::function<void(std::optional<std::vector<std::string>>)> done) override;
  void ask(const MessageDialogOptions& options, shell::Window* parent, std::function<void(bool)> done) override;

  std::optional<std::vector<std::string>> files_answer;  // what the user picks (nullopt: cancels)
  bool ask_answer = false;
  std::vector<Request> requests;
};

std::unique_ptr<shell::Plugin> make_dialog_plugin(std::shared_ptr<Dialogs> dialogs);

}  // namespace plugins
