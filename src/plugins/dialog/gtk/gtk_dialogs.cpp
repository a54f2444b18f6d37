// File choosers and message dialogs through GTK. Main thread only; each dialog is modal over the
// calling window and answers through its "response" signal, so nothing here runs a nested loop.
#include <plugins/dialog.h>

#include <gtk/gtk.h>

#include <filesystem>

namespace plugins {

namespace detail {
GtkWindow* toplevel_with_xid(std::uint64_t xid);
}

namespace {

// Without a calling window there is no parent, and the dialog stands alone.
GtkWindow* parent_of(shell::Window* window) {
  return window ? detail::toplevel_with_xid(window->native_id()) : nullptr;
}

// Over its parent, and above it too when the parent floats above everything (the overlay).
void place(GtkWindow* dialog, GtkWindow* parent) {
  // Set before the parent check, so a dialog without a parent is modal as well.
  gtk_window_set_modal(dialog, TRUE);
  if (!parent) return;
  gtk_window_set_transient_for(dialog, parent);
  gtk_window_set_position(dialog, GTK_WIN_POS_CENTER_ON_PARENT);
  // Null until the parent has been realized, in which case its state cannot be read and the dialog
  // stays at normal height.
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(parent));
  if (gw && (gdk_window_get_state(gw) & GDK_WINDOW_STATE_ABOVE)) gtk_window_set_keep_above(dialog, TRUE);
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    // GTK compares patterns case-sensitively, so the glob itself has to cover both cases. GTK
    // copies the pattern, so the temporary string may go.
    for (const auto& e : f.extensions) gtk_file_filter_add_pattern(filter, case_insensitive_glob(e).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

// A directory is simply opened. For "/tmp/a.txt" the chooser opens /tmp; when saving, "a.txt" is
// filled in as the name, and when opening, the file is selected only if it exists.
void apply_default_path(GtkFileChooser* chooser, const FileDialogOptions& o) {
  if (!o.default_path || o.default_path->empty()) return;
  const std::filesystem::path p(*o.default_path);
  // With an error code, a path that cannot be examined counts as absent, where the other overloads
  // would throw.
  std::error_code ec;
  if (std::filesystem::is_directory(p, ec)) {
    gtk_file_chooser_set_current_folder(chooser, p.c_str());
    return;
  }
  // A bare name such as "a.txt" has no parent path, so the folder is left to GTK.
  if (p.has_parent_path() && std::filesystem::is_directory(p.parent_path(), ec))
    gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
  if (o.mode == FileDialogOptions::Mode::save && p.has_filename())
    gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
  else if (std::filesystem::exists(p, ec)) gtk_file_chooser_select_filename(chooser, p.c_str());
}

// Carries the answer callback through GTK's untyped data pointer. The signal connection owns it
// and deletes it when the handler is disconnected, which happens when the dialog is destroyed.
template <class Done>
struct Pending {
  Done done;
};

// Both methods build the dialog, place it over its parent, connect the answer and return at once;
// the callback runs later from the main loop.
class GtkDialogs final : public Dialogs {
 public:
  void choose_files(const FileDialogOptions& o, shell::Window* parent,
                    std::function<void(std::optional<std::vector<std::string>>)> done) override {
    using Mode = FileDialogOptions::Mode;
    const GtkFileChooserAction action = o.mode == Mode::save          ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : o.mode == Mode::open_folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                                      : GTK_FILE_CHOOSER_ACTION_OPEN;
    const char* title = !o.title.empty() ? o.title.c_str() : o.mode == Mode::save ? "Save" : "Open";
    // The list of labels and response codes ends with a null pointer. ACCEPT is the one code the
    // handler below treats as a choice.
    GtkWidget* dialog = gtk_file_chooser_dialog_new(title, nullptr, action, "_Cancel", GTK_RESPONSE_CANCEL,
                                                    o.mode == Mode::save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT,
                                                    nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    // Limits the choice to local files, so that each selection has a file name to return.
    gtk_file_chooser_set_local_only(chooser, TRUE);
    // GTK does not allow multiple selection in a save dialog, so the option is ignored there.
    gtk_file_chooser_set_select_multiple(chooser, o.multiple && o.mode != Mode::save);
    if (o.mode == Mode::save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    add_filters(chooser, o.filters);
    apply_default_path(chooser, o);
    // Done before the dialog is shown, so that it first appears modal and centred.
    place(GTK_WINDOW(dialog), parent_of(parent));

    using Done = std::function<void(std::optional<std::vector<std::string>>)>;
    auto* pending = new Pending<Done>{std::move(done)};
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
          auto* p = static_cast<Pending<Done>*>(data);
          std::optional<std::vector<std::string>> paths;
          // Cancel, Escape and closing the window all leave paths without a value, which differs
          // from an accepted list.
          if (response == GTK_RESPONSE_ACCEPT) {
            paths.emplace();
            GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
            for (GSList* n = names; n; n = n->next) {
              // The name is copied before it is freed. GTK gives the caller both the strings and
              // the list, so g_slist_free afterwards releases only the list's cells.
              paths->emplace_back(static_cast<const char*>(n->data));
              g_free(n->data);
            }
            g_slist_free(names);
          }
          // Taken before the widget goes: destroying it frees `p`.
          Done answer = std::move(p->done);
          gtk_widget_destroy(GTK_WIDGET(d));
          // Runs last, when the dialog is gone, so the callback may open another dialog.
          answer(std::move(paths));
        }),
        pending, [](gpointer data, GClosure*) { delete static_cast<Pending<Done>*>(data); }, GConnectFlags(0));
    gtk_widget_show(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
  }

  void ask(const MessageDialogOptions& o, shell::Window* parent, std::function<void(bool)> done) override {
    using Kind = MessageDialogOptions::Kind;
    using Buttons = MessageDialogOptions::Buttons;
    // The kind is looked at first: an error with yes and no buttons still shows as an error.
    // Otherwise a lone OK button makes it information, and a choice makes it a question.
    const GtkMessageType type = o.kind == Kind::error      ? GTK_MESSAGE_ERROR
                                : o.kind == Kind::warning  ? GTK_MESSAGE_WARNING
                                : o.buttons == Buttons::ok ? GTK_MESSAGE_INFO
                                                           : GTK_MESSAGE_QUESTION;
    // The text goes in as an argument, never as the format: a "%s" in it stays text.
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, type, GTK_BUTTONS_NONE, "%s",
                                               o.message.c_str());
    if (!o.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), o.title.c_str());
    // A caller's label comes before the defaults. The underscore marks the letter that works as
    // the keyboard shortcut.
    const char* ok = o.ok_label ? o.ok_label->c_str() : o.buttons == Buttons::yes_no ? "_Yes" : "_OK";
    const char* cancel = o.cancel_label ? o.cancel_label->c_str() : o.buttons == Buttons::yes_no ? "_No" : "_Cancel";
    // Buttons appear in the order they are added, so the refusing one comes first and the
    // accepting one last. A dialog with only OK gets no refusing button.
    if (o.buttons != Buttons::ok) gtk_dialog_add_button(GTK_DIALOG(dialog), cancel, GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), ok, GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    place(GTK_WINDOW(dialog), parent_of(parent));

    using Done = std::function<void(bool)>;
    auto* pending = new Pending<Done>{std::move(done)};
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
          // Moved out first, because destroying the dialog disconnects the handler and deletes the
          // holder.
          Done answer = std::move(static_cast<Pending<Done>*>(data)->done);
          gtk_widget_destroy(GTK_WIDGET(d));
          // Only the accepting button gives true. Closing the window gives false, even when OK is
          // the only button.
          answer(response == GTK_RESPONSE_ACCEPT);
        }),
        pending, [](gpointer data, GClosure*) { delete static_cast<Pending<Done>*>(data); }, GConnectFlags(0));
    gtk_widget_show(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
  }
};

}  // namespace

std::shared_ptr<Dialogs> make_gtk_dialogs() { return std::make_shared<GtkDialogs>(); }

}  // namespace plugins
