#pragma once
// Internals of the GTK backend. Only files of this folder include it.
#include <shell/app.h>
#include <shell/asset_cache.h>
#include <shell/backend.h>
#include <shell/bridge_call.h>
#include <shell/gtk_backend.h>

#include <gtk/gtk.h>
#include <sys/types.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <thread>

namespace shell::gtk {

class GtkBackendImpl;

// The X11 window id of a realized GDK window, 0 elsewhere (kept apart: Xlib's macros clash).
std::uint64_t x11_window_id(GdkWindow* window);
// Sets a CARDINAL property of one item on a realized X11 window; nothing elsewhere.
void x11_set_cardinal(GdkWindow* window, const char* name, unsigned long value);

// The page bridge of one window, in two halves that talk over a private element: the page's half
// (bridge.js) defines window[global] in the page's own script world; the other (bridge_world.js)
// holds the script message handler `handler`, registered in the script world `world` and
// nowhere else. Both are injected at document start into the top frame alone, and both do
// nothing on a page outside `origin`.
struct BridgeSettings {
  std::string global;
  std::string label;
  std::string origin;      // "scheme://localhost"
  std::string upload_url;  // where the page posts the bytes of a call's byte arguments
  std::string reply_url;   // where the page fetches a reply's bytes, followed by "/" and their token
  std::string handler;
  std::string world;
  std::string channel;  // the prefix of the events the two halves exchange
};
std::string bridge_script(const BridgeSettings& settings);
std::string bridge_world_script(const BridgeSettings& settings);
// Script that hands one event to the page's listeners.
std::string deliver_script(std::string_view global, const std::string& event, const base::Json& payload);
// JSON text of a value; invalid UTF-8 is replaced rather than thrown on.
std::string to_json_text(const base::Json& v);

class GtkWindowImpl final : public Window, public std::enable_shared_from_this<GtkWindowImpl> {
 public:
  GtkWindowImpl(GtkBackendImpl& backend, App& app, WindowConfig config);
  ~GtkWindowImpl() override;

  // Builds the widgets and starts loading the page. Main thread.
  base::Result<void> build();
  WebKitWebView* view() const { return view_; }
  GtkWidget* widget() const { return window_; }
  // What the window's page names in its uploads and in fetching its replies' bytes: no other
  // page, and no frame, knows it.
  const std::string& upload_key() const { return upload_key_; }
  // The page the window's route addresses load.
  const std::string& page() const { return config_.page; }
  // What the window refuses from anything but its own page. Each kind is logged once a page
  // (not once a call): true the first time.
  enum class Refusal { call, frame, upload };
  bool first_refusal(Refusal kind);

  // Signal bodies (main thread).
  void handle_message(JSCValue* value, WebKitScriptMessageReply* reply);
  void handle_destroy();
  gboolean handle_delete();
  void handle_focus(bool in);
  void handle_load(WebKitLoadEvent event);
  void handle_realize() { publish_content_protection(is_content_protected()); }
  void handle_map();
  void handle_size_changed();
  bool destroyed() const { return destroyed_; }

 protected:
  base::Result<Position> outer_position_impl() override;
  base::Result<Size> outer_size_impl() override;
  base::Result<Size> inner_size_impl() override;
  base::Result<double> scale_factor_impl() override;
  base::Result<void> set_position_impl(Position physical) override;
  base::Result<void> set_size_impl(double logical_width, double logical_height) override;
  base::Result<void> center_impl() override;
  base::Result<void> show_impl() override;
  base::Result<void> hide_impl() override;
  base::Result<bool> is_visible_impl() override;
  base::Result<void> set_focus_impl() override;
  base::Result<bool> is_focused_impl() override;
  base::Result<void> close_impl() override;
  base::Result<void> set_always_on_top_impl(bool on) override;
  base::Result<void> set_visible_on_all_workspaces_impl(bool on) override;
  base::Result<void> set_skip_taskbar_impl(bool skip) override;
  base::Result<void> set_focusable_impl(bool focusable) override;
  base::Result<void> set_ignore_cursor_events_impl(bool ignore) override;
  base::Result<void> set_input_region_impl(const std::vector<Rect>& logical_rects) override;
  base::Result<void> set_content_protected_impl(bool on) override;
  base::Result<void> start_move_drag_impl(std::optional<Position> pressed_at) override;
  base::Result<void> start_resize_drag_impl(ResizeEdge edge) override;
  std::uint64_t native_id_impl() override;
  void emit_impl(const std::string& event, const base::Json& payload) override;

 private:
  // Runs `f` on the main thread and returns its result (inline when already there). A window
  // destroyed before the main thread got to it answers closed_error() instead.
  template <class F>
  auto gate(F f) -> decltype(f());
  void apply_input_shape();
  void publish_content_protection(bool on);
  void apply_size(double w, double h);
  void watch_move_drag();
  bool poll_move_drag();  // false once the drag has ended (and was reported)

  GtkBackendImpl& backend_;
  App& app_;
  WindowConfig config_;
  GtkWidget* window_ = nullptr;  // owned by GTK; null once destroyed
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* ucm_ = nullptr;  // one per view: tells calls apart by window
  bool destroyed_ = false;
  const std::string upload_key_ = random_token();

  // Main-thread state.
  bool own_page_ = false;  // the document shown is one of the program's
  unsigned refusals_ = 0;  // the kinds of Refusal logged on this page, as bits
  std::optional<std::vector<Rect>> input_region_;
  bool ignore_cursor_ = false;
  guint drag_watch_ = 0;  // the timer that watches a move drag's button
  int drag_polls_ = 0;
  bool drag_released_ = false;
  std::unique_ptr<CallQueue> calls_;  // the page's calls, in the order they came
};

// Downloads of the context's pages go to the user's downloads folder under a cleaned name and end
// with `file_mode`, what a new file of the user gets (the process that writes them keeps its own
// files to the user). The page that started one hears where it went ("download-finished": url,
// name, path) or that it failed ("download-failed": url, name, error). `backend` finds that
// page's window and outlives the context.
void watch_downloads(WebKitWebContext* context, GtkBackendImpl* backend, mode_t file_mode);

class GtkBackendImpl final : public Backend {
 public:
  explicit GtkBackendImpl(GtkOptions options);
  ~GtkBackendImpl() override;

  base::Result<void> init(App& app) override;
  base::Result<WindowPtr> create_window(App& app, const WindowConfig& config) override;
  // In service_view.cpp.
  std::unique_ptr<ServiceView> create_service_view(App& app, const ServiceConfig& config,
                                                   ServiceView::Events events) override;
  void post_main(std::function<void()> fn) override;
  bool on_main_thread() const override { return std::this_thread::get_id() == main_; }
  int run_loop(std::function<void()> ready) override;
  void quit(int code) override;

  const GtkOptions& options() const { return options_; }
  WebKitWebContext* web_context() const { return context_; }
  const std::string& origin() const { return origin_; }  // "scheme://localhost"
  bool console_to_stdout() const { return console_; }

  // Scheme requests and automation (main thread).
  void serve(WebKitURISchemeRequest* request);
  void serve_reply_bytes(WebKitURISchemeRequest* request, std::string_view rest);
  // Where pages post the bytes of a call (a path of the app origin no asset can have), followed
  // by "/" and the window's upload key.
  static constexpr std::string_view kUploadPath = "/.bridge/upload";
  std::string upload_url(std::string_view key) const {
    return origin_ + std::string(kUploadPath) + "/" + std::string(key);
  }
  UploadStore& uploads() { return uploads_; }
  // Where pages fetch the bytes of a reply: followed by "/", the window's key, "/" and the
  // reply's token.
  static constexpr std::string_view kReplyPath = "/.bridge/reply";
  std::string reply_url(std::string_view key) const {
    return origin_ + std::string(kReplyPath) + "/" + std::string(key);
  }
  ReplyBytesStore& reply_bytes() { return reply_bytes_; }
  // Which of our windows shows `view` (null for none).
  std::shared_ptr<GtkWindowImpl> window_of(WebKitWebView* view) const;
  WebKitWebView* automation_view();
  void automation_started(WebKitAutomationSession* session);
  // Asks every window's web process to collect its JavaScript garbage; logs each answer. Only
  // under automation, with the collector extension loaded.
  void collect_garbage();
  // Every view of ours is created as related to one that is alive, so they all share one web
  // process instead of each starting its own (about 60-90 MB apiece for our pages). The first
  // view becomes the anchor; when it goes, the next view created takes its place.
  WebKitWebView* process_anchor() const { return anchor_; }
  void offer_process_anchor(WebKitWebView* view);

 private:
  GtkOptions options_;
  App* app_ = nullptr;
  std::thread::id main_;
  WebKitWebsiteDataManager* data_manager_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  std::string origin_;
  std::string csp_;
  bool console_ = false;
  std::atomic<int> exit_code_{0};
  std::atomic<bool> quit_requested_{false};
  AssetCache assets_;            // main thread only
  UploadStore uploads_;          // main thread only
  ReplyBytesStore reply_bytes_;  // main thread only
  bool handed_main_view_ = false;
  unsigned automation_windows_ = 0;
  WebKitWebView* anchor_ = nullptr;  // a weak pointer: cleared by GObject when the view goes
};

template <class F>
auto GtkWindowImpl::gate(F f) -> decltype(f()) {
  auto run = [this, f = std::move(f)]() mutable -> decltype(f()) {
    if (destroyed_ || !window_) return closed_error();
    return f();
  };
  if (backend_.on_main_thread()) return run();
  // The window stays alive until the main thread has run the call (or dropped it).
  return app_.main_thread().call([self = shared_from_this(), run = std::move(run)]() mutable { return run(); });
}

}  // namespace shell::gtk
