#include <base/base64.h>
#include <base/json_text.h>
#include <base/log.h>

#include <cmath>
#include <cstdlib>
#include <mutex>

#include <page_policy.h>
#include "gtk_internal.h"

namespace shell::gtk {

namespace {
constexpr std::string_view kModule = "shell::gtk";
constexpr const char* kHandler = "shell";
// The script world of the bridge's half that holds the handler: no page script runs in it.
constexpr const char* kBridgeWorld = "shell-bridge";

// Signal handlers hold the window weakly: a signal arriving after the C++ object went away
// finds nothing and does nothing.
using Weak = std::weak_ptr<GtkWindowImpl>;
std::shared_ptr<GtkWindowImpl> lock(gpointer data) { return static_cast<Weak*>(data)->lock(); }
gulong connect(gpointer instance, const char* signal, GCallback cb, const Weak& weak) {
  return g_signal_connect_data(
      instance, signal, cb, new Weak(weak), [](gpointer data, GClosure*) { delete static_cast<Weak*>(data); },
      GConnectFlags(0));
}

// A page call's reply handle. WebKit objects are released on the main thread whichever thread
// drops the last reference.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* ctx)
      : reply_(webkit_script_message_reply_ref(reply)), ctx_(JSC_CONTEXT(g_object_ref(ctx))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(ctx_);
  }
  // The page unwraps {ok, value | error}, so a failed call rejects with the plain text.
  void send(bool ok, const base::Json& value_or_error) {
    std::string text;
    if (ok) {
      // Always as text: a value tree handed across to the web process loses its key order.
      base::append_json_text(text, value_or_error);
      send_json_text(std::move(text));
      return;
    } else {
      text = to_json_text(base::Json{{"ok", false},
                                     {"error", value_or_error.is_string() ? value_or_error.get<std::string>()
                                                                          : to_json_text(value_or_error)}});
    }
    JSCValue* v = jsc_value_new_from_json(ctx_, text.c_str());
    if (!v) {
      webkit_script_message_reply_return_error_message(reply_, "reply could not be converted");
      return;
    }
    webkit_script_message_reply_return_value(reply_, v);
    g_object_unref(v);
  }
  // A reply that is JSON text already goes to the page as {ok, json: text}, and the page parses
  // it: one string crosses to the web process, instead of a value tree built here on the main
  // thread and then copied over member by member.
  void send_json_text(std::string json_text) {
    JSCValue* text = string_value(std::move(json_text));
    JSCValue* ok = jsc_value_new_boolean(ctx_, TRUE);
    JSCValue* envelope = jsc_value_new_object(ctx_, nullptr, nullptr);
    jsc_value_object_set_property(envelope, "ok", ok);
    jsc_value_object_set_property(envelope, "json", text);
    webkit_script_message_reply_return_value(reply_, envelope);
    g_object_unref(envelope);
    g_object_unref(ok);
    g_object_unref(text);
  }
  // A reply whose bytes travel apart from its text: {ok, json, sizes} and either `base64` (the
  // bytes as text, for a few) or `download` (the token the page fetches them by).
  void send_with_bytes(std::string json_text, const std::vector<std::size_t>& sizes, const char* how,
                       std::string bytes_text) {
    JSCValue* text = string_value(std::move(json_text));
    JSCValue* carried = string_value(std::move(bytes_text));
    JSCValue* ok = jsc_value_new_boolean(ctx_, TRUE);
    JSCValue* list = jsc_value_new_from_json(ctx_, to_json_text(base::Json(sizes)).c_str());
    JSCValue* envelope = jsc_value_new_object(ctx_, nullptr, nullptr);
    jsc_value_object_set_property(envelope, "ok", ok);
    jsc_value_object_set_property(envelope, "json", text);
    jsc_value_object_set_property(envelope, "sizes", list);
    jsc_value_object_set_property(envelope, how, carried);
    webkit_script_message_reply_return_value(reply_, envelope);
    for (JSCValue* v : {envelope, list, ok, carried, text}) g_object_unref(v);
  }

 private:
  // The bytes keep the text alive for as long as JavaScriptCore holds them; making the string
  // from bytes of known length is also several times faster than from a C string.
  JSCValue* string_value(std::string s) {
    auto* owned = new std::string(std::move(s));
    GBytes* bytes = g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
    JSCValue* v = jsc_value_new_string_from_bytes(ctx_, bytes);
    g_bytes_unref(bytes);
    return v;
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* ctx_;
};

// Up to this many bytes in all, a reply's parts go along with it as base64; more, and the page
// fetches them from the reply address (a second round trip, but no text made of them).
constexpr std::size_t kInlineReplyBytes = 64 * 1024;

void send_reply_bytes(ReplyBytesStore& store, const std::string& window, PendingReply& pending, std::string text,
                      ByteParts parts) {
  std::vector<std::size_t> sizes;
  std::size_t total = 0;
  for (const auto& p : parts) {
    sizes.push_back(p.size());
    total += p.size();
  }
  std::vector<std::uint8_t> all;
  if (parts.size() == 1) {
    all = std::move(parts[0]);
  } else {
    all.reserve(total);
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  }
  if (total <= kInlineReplyBytes) {
    std::string base64;
    base::base64_append(base64, all);
    return pending.send_with_bytes(std::move(text), sizes, "base64", std::move(base64));
  }
  std::string token = store.put(window, std::move(all));
  pending.send_with_bytes(std::move(text), sizes, "download", std::move(token));
}

std::shared_ptr<PendingReply> make_pending(MainGate* gate, WebKitScriptMessageReply* reply, JSCContext* ctx) {
  // After the loop has ended the handle is left to the process's exit.
  return std::shared_ptr<PendingReply>(new PendingReply(reply, ctx),
                                       [gate](PendingReply* p) { gate->post([p] { delete p; }); });
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  if (auto w = lock(data)) {
    w->handle_message(value, reply);
  } else {
    webkit_script_message_reply_return_error_message(reply, "window is closed");
  }
  return TRUE;
}
void on_destroy(GtkWidget*, gpointer data) {
  if (auto w = lock(data)) w->handle_destroy();
}
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto w = lock(data);
  return w ? w->handle_delete() : FALSE;
}
gboolean on_focus_in(GtkWidget*, GdkEventFocus*, gpointer data) {
  if (auto w = lock(data)) w->handle_focus(true);
  return FALSE;
}
gboolean on_focus_out(GtkWidget*, GdkEventFocus*, gpointer data) {
  if (auto w = lock(data)) w->handle_focus(false);
  return FALSE;
}
void on_realize(GtkWidget*, gpointer data) {
  if (auto w = lock(data)) w->handle_realize();
}
gboolean on_map(GtkWidget*, GdkEvent*, gpointer data) {
  if (auto w = lock(data)) w->handle_map();
  return FALSE;
}
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (auto w = lock(data)) w->handle_load(event);
}
void on_size_allocate(GtkWidget*, GdkRectangle*, gpointer data) {
  if (auto w = lock(data)) w->handle_size_changed();
}
void on_scale_changed(GObject*, GParamSpec*, gpointer data) {
  if (auto w = lock(data)) w->handle_size_changed();
}
void on_view_close(WebKitWebView*, gpointer data) {
  // WebDriver closes windows through the view; without this DELETE /session answers "no such window".
  if (auto w = lock(data)) (void)w->close();
}
void on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  if (auto w = lock(data)) {
    base::log::error(kModule, "web process ended", {{"window", w->label()}, {"reason", static_cast<int>(reason)}});
  }
}

struct PolicyContext {
  std::string origin;
  std::vector<std::string> frame_sources;
};
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* policy = static_cast<PolicyContext*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // Only here does WebKit say which frame a document is for: the window's page stays one of
    // the program's, and no frame holds one of them.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    const bool main_frame = webkit_response_policy_decision_is_main_frame_main_resource(response);
    if (document_allowed(uri ? uri : "", main_frame, policy->origin)) return FALSE;
    base::log::warn(kModule, main_frame ? "navigation refused" : "frame refused", {{"uri", uri ? uri : ""}});
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view u = uri ? uri : "";
  switch (navigation_verdict(u, policy->origin, policy->frame_sources)) {
    case Navigation::allow: return FALSE;
    case Navigation::download:
      // The page's own bytes (a link with the download attribute over a blob address) are
      // saved, never shown in place of the page.
      webkit_policy_decision_download(decision);
      return TRUE;
    case Navigation::refuse: break;
  }
  base::log::warn(kModule, "navigation refused", {{"uri", std::string(u)}});
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The app's own pages may open a microphone (the audio settings' test) and read the names of the
// audio devices; no camera, no screen sharing, nothing for a page of another origin.
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
  auto* policy = static_cast<PolicyContext*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  const std::string_view u = uri ? uri : "";
  const bool own_page = u.starts_with(policy->origin + "/");
  bool allow = false;
  if (own_page && WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    allow = webkit_user_media_permission_is_for_audio_device(media) &&
            !webkit_user_media_permission_is_for_video_device(media) &&
            !webkit_user_media_permission_is_for_display_device(media);
  } else if (own_page && WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    allow = true;
  }
  if (allow) {
    webkit_permission_request_allow(request);
  } else {
    base::log::warn(kModule, "permission refused", {{"uri", std::string(u)}});
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

}  // namespace

GtkWindowImpl::GtkWindowImpl(GtkBackendImpl& backend, App& app, WindowConfig config)
    : Window(config.label, config.content_protected), backend_(backend), app_(app), config_(std::move(config)) {}

GtkWindowImpl::~GtkWindowImpl() {
  GtkWidget* window = window_;
  WebKitUserContentManager* ucm = ucm_;
  auto teardown = [window, ucm] {
    if (window) {
      gtk_widget_destroy(window);
      g_object_unref(window);
    }
    if (ucm) g_object_unref(ucm);
  };
  if (window && !destroyed_) g_object_ref(window);
  else window = nullptr;
  app_.main_thread().post(teardown);
}

base::Result<void> GtkWindowImpl::build() {
  const Weak weak = weak_from_this();
  const bool automation = backend_.options().automation;

  // The handler lives in a script world of the shell's own: the pages' scripts, and every
  // script of every frame, run in other worlds and never see it.
  const BridgeSettings bridge{.global = app_.context().bridge_global,
                              .label = config_.label,
                              .origin = backend_.origin(),
                              .upload_url = backend_.upload_url(upload_key_),
                              .reply_url = backend_.reply_url(upload_key_),
                              .handler = kHandler,
                              .world = kBridgeWorld,
                              .channel = std::string(kHandler) + "-bridge"};
  ucm_ = webkit_user_content_manager_new();
  connect(ucm_, (std::string("script-message-with-reply-received::") + kHandler).c_str(), G_CALLBACK(on_message), weak);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(ucm_, kHandler, bridge.world.c_str()))
    return base::err("the bridge's message handler could not be registered");
  const std::string page_half = bridge_script(bridge) + app_.init_script();
  const std::string world_half = bridge_world_script(bridge);
  WebKitUserScript* scripts[] = {webkit_user_script_new(page_half.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr),
                                 webkit_user_script_new_for_world(world_half.c_str(),
                                                                  WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                                  bridge.world.c_str(), nullptr, nullptr)};
  for (WebKitUserScript* us : scripts) {
    webkit_user_content_manager_add_script(ucm_, us);
    webkit_user_script_unref(us);
  }

  // Website policies are fixed when a view is made; WebKit's default wants a recent click
  // before media with sound may start.
  WebKitWebsitePolicies* policies = backend_.options().autoplay
                                        ? webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW,
                                                                                    nullptr)
                                        : webkit_website_policies_new();
  // Related to a view already alive, the new one joins its web process and takes its context
  // and automation flag from it (WebKit refuses both beside a related view); each view still has
  // its own settings and user content, since the bridge script carries the window's label.
  if (WebKitWebView* anchor = backend_.process_anchor()) {
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", anchor, "user-content-manager", ucm_,
                                         "website-policies", policies, nullptr));
  } else {
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", backend_.web_context(),
                                         "user-content-manager", ucm_, "is-controlled-by-automation",
                                         automation ? TRUE : FALSE, "website-policies", policies, nullptr));
    backend_.offer_process_anchor(view_);
  }
  g_object_unref(policies);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, backend_.console_to_stdout());
  webkit_settings_set_enable_media_stream(settings, TRUE);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(window_);
  gtk_window_set_title(win, config_.title.c_str());
  gtk_window_set_decorated(win, config_.decorations);
  gtk_window_set_resizable(win, config_.resizable);
  gtk_window_set_keep_above(win, config_.always_on_top);
  if (config_.visible_on_all_workspaces) gtk_window_stick(win);
  gtk_window_set_skip_taskbar_hint(win, config_.skip_taskbar);
  gtk_window_set_skip_pager_hint(win, config_.skip_taskbar);
  gtk_window_set_focus_on_map(win, config_.focus);
  gtk_window_set_accept_focus(win, config_.focusable);
  // An undecorated GTK 3 window has no client-side shadow; the shadow flag has nothing to remove.
  if (config_.transparent) {
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_)))
      gtk_widget_set_visual(window_, rgba);
    gtk_widget_set_app_paintable(window_, TRUE);
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }
  if (config_.min_width || config_.min_height) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(std::lround(config_.min_width.value_or(0)));
    hints.min_height = static_cast<int>(std::lround(config_.min_height.value_or(0)));
    gtk_window_set_geometry_hints(win, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  {
    // The configured size is cut as set_size cuts a page's.
    const double scale = std::max(1, gtk_widget_get_scale_factor(window_));
    apply_size(clamp_window_side(config_.width, scale), clamp_window_side(config_.height, scale));
  }
  if (config_.x && config_.y) {
    const int scale = std::max(1, gtk_widget_get_scale_factor(window_));
    gtk_window_move(win, *config_.x / scale, *config_.y / scale);
  } else if (config_.center) {
    gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  }

  connect(window_, "destroy", G_CALLBACK(on_destroy), weak);
  connect(window_, "realize", G_CALLBACK(on_realize), weak);
  connect(window_, "map-event", G_CALLBACK(on_map), weak);
  connect(window_, "delete-event", G_CALLBACK(on_delete), weak);
  connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), weak);
  connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), weak);
  g_signal_connect_data(
      window_, "size-allocate", G_CALLBACK(on_size_allocate), new Weak(weak),
      [](gpointer d, GClosure*) { delete static_cast<Weak*>(d); }, G_CONNECT_AFTER);
  connect(window_, "notify::scale-factor", G_CALLBACK(on_scale_changed), weak);
  connect(view_, "load-changed", G_CALLBACK(on_load_changed), weak);
  connect(view_, "web-process-terminated", G_CALLBACK(on_process_terminated), weak);
  if (automation) connect(view_, "close", G_CALLBACK(on_view_close), weak);
  g_signal_connect_data(
      view_, "decide-policy", G_CALLBACK(on_decide_policy),
      new PolicyContext{backend_.origin(), app_.context().frame_sources},
      [](gpointer d, GClosure*) { delete static_cast<PolicyContext*>(d); }, GConnectFlags(0));
  g_signal_connect_data(
      view_, "permission-request", G_CALLBACK(on_permission_request), new PolicyContext{backend_.origin(), {}},
      [](gpointer d, GClosure*) { delete static_cast<PolicyContext*>(d); }, GConnectFlags(0));

  std::string_view page = config_.url;
  while (page.starts_with('/')) page.remove_prefix(1);
  webkit_web_view_load_uri(view_, (backend_.origin() + "/" + std::string(page)).c_str());
  base::log::debug(kModule, "page load requested", {{"window", config_.label}});
  if (config_.visible) gtk_widget_show(window_);
  return {};
}

void GtkWindowImpl::apply_size(double w, double h) {
  // GTK sizes are logical; the sides come cut to what the toolkit can take.
  const int iw = static_cast<int>(std::lround(w)), ih = static_cast<int>(std::lround(h));
  // A window that is not resizable takes its content's size, so the view carries it.
  if (!config_.resizable) gtk_widget_set_size_request(GTK_WIDGET(view_), iw, ih);
  gtk_window_set_default_size(GTK_WINDOW(window_), iw, ih);
  gtk_window_resize(GTK_WINDOW(window_), iw, ih);
}

namespace {
// A string property of a message object; empty when absent or not a string.
std::string string_property(JSCValue* object, const char* name) {
  std::string out;
  JSCValue* v = jsc_value_object_get_property(object, name);
  if (v && jsc_value_is_string(v)) {
    char* text = jsc_value_to_string(v);
    out = text;
    g_free(text);
  }
  if (v) g_object_unref(v);
  return out;
}

// The sizes of a call's byte parts, as the bridge lists them.
std::optional<std::vector<std::size_t>> part_sizes(JSCValue* object) {
  JSCValue* list = jsc_value_object_get_property(object, "sizes");
  std::optional<std::vector<std::size_t>> out;
  if (list && jsc_value_is_array(list)) {
    out.emplace();
    JSCValue* length = jsc_value_object_get_property(list, "length");
    const double n = length ? jsc_value_to_double(length) : 0;
    if (length) g_object_unref(length);
    for (guint i = 0; out && i < static_cast<guint>(std::max(0.0, n)); ++i) {
      JSCValue* item = jsc_value_object_get_property_at_index(list, i);
      const double size = item && jsc_value_is_number(item) ? jsc_value_to_double(item) : -1;
      if (item) g_object_unref(item);
      if (!(size >= 0) || size != std::floor(size)) out.reset();
      else out->push_back(static_cast<std::size_t>(size));
    }
  }
  if (list) g_object_unref(list);
  return out;
}
}  // namespace

bool GtkWindowImpl::first_refusal(Refusal kind) {
  const unsigned bit = 1u << static_cast<unsigned>(kind);
  const bool first = (refusals_ & bit) == 0;
  refusals_ |= bit;
  return first;
}

void GtkWindowImpl::handle_message(JSCValue* value, WebKitScriptMessageReply* reply) {
  // Only the bridge's own half posts here, and only on one of the program's pages; anything
  // else gets no reply (the page's promise settles empty) and runs nothing.
  if (!own_page_) {
    if (first_refusal(Refusal::call)) {
      const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
      base::log::warn(kModule, "call refused: the window does not show one of the program's pages",
                      {{"window", config_.label}, {"uri", uri ? uri : ""}});
    }
    return;
  }
  if (jsc_value_is_object(value) && jsc_value_object_has_property(value, "refused")) {
    // The bridge emptied a frame of the page's own origin (and held back the calls made
    // meanwhile): said once a page.
    if (first_refusal(Refusal::frame))
      base::log::warn(kModule, "a frame of the page's own origin was emptied; calls made meanwhile were refused",
                      {{"window", config_.label}, {"frame", string_property(value, "uri")}});
    return;
  }
  MainGate* gate = &app_.main_thread();
  auto pending = make_pending(gate, reply, jsc_value_get_context(value));
  auto on_value = [gate, weak = weak_from_this(), pending](bool ok, base::Json v) mutable {
    gate->post([weak, pending, ok, v = std::move(v)] {
      // A window closed mid-call: the page is gone, so the reply goes nowhere.
      auto w = weak.lock();
      if (!w || w->destroyed()) return;
      pending->send(ok, v);
    });
  };
  auto on_text = [gate, weak = weak_from_this(), pending](std::string text, ByteParts parts) mutable {
    gate->post([weak, pending, text = std::move(text), parts = std::move(parts)]() mutable {
      auto w = weak.lock();
      if (!w || w->destroyed()) return;
      if (parts.empty()) return pending->send_json_text(std::move(text));
      send_reply_bytes(w->backend_.reply_bytes(), w->label(), *pending, std::move(text), std::move(parts));
    });
  };
  Responder responder(std::move(on_value), {}, std::move(on_text));

  // The bridge sends each call as JSON text, and a call with byte arguments as {json, upload,
  // sizes}; a plain value is still accepted from other scripts.
  std::string text;
  ByteParts parts;
  if (jsc_value_is_string(value)) {
    char* json = jsc_value_to_string(value);
    text = json;
    g_free(json);
  } else if (jsc_value_is_object(value) && jsc_value_object_has_property(value, "json")) {
    text = string_property(value, "json");
    const std::string token = string_property(value, "upload");
    auto sizes = part_sizes(value);
    if (token.empty() || !sizes) return responder.reject("malformed call: expected {json, upload, sizes}");
    auto bytes = backend_.uploads().claim(config_.label, token);
    if (!bytes) return responder.reject(bytes.message());
    auto split = split_parts(std::move(bytes).value(), *sizes);
    if (!split) return responder.reject(split.message());
    parts = std::move(split).value();
  } else if (char* json = jsc_value_to_json(value, 0)) {
    text = json;
    g_free(json);
  }
  if (!calls_) calls_ = std::make_unique<CallQueue>(app_);
  calls_->push(std::move(text), std::move(parts), weak_from_this(), std::move(responder));
}

void GtkWindowImpl::handle_destroy() {
  auto self = shared_from_this();  // the app drops its reference below
  destroyed_ = true;
  mark_closed();
  window_ = nullptr;
  view_ = nullptr;
  backend_.uploads().forget(config_.label);
  backend_.reply_bytes().forget(config_.label);
  app_.window_destroyed(config_.label);
}

gboolean GtkWindowImpl::handle_delete() { return notify_close_requested() ? TRUE : FALSE; }

void GtkWindowImpl::handle_focus(bool in) { notify_focus(in); }

// The window keeps its input shape while hidden, but a window manager that frames a window anew
// each time it is mapped (openbox does) gives the new frame the input of the whole window until
// it hears that the shape changed: so the shape is said again once the window is on screen.
void GtkWindowImpl::handle_map() {
  if (input_region_ || ignore_cursor_) apply_input_shape();
}

void GtkWindowImpl::handle_load(WebKitLoadEvent event) {
  if (base::log::enabled(kModule, base::log::Level::debug)) {
    static constexpr const char* kNames[] = {"started", "redirected", "committed", "finished"};
    const auto i = static_cast<std::size_t>(event);
    base::log::debug(kModule, "page load", {{"window", config_.label}, {"event", i < 4 ? kNames[i] : "other"}});
  }
  if (event == WEBKIT_LOAD_COMMITTED) {
    // A new document: the old page's calls, uploads and unfetched reply bytes go with it.
    const char* uri = webkit_web_view_get_uri(view_);
    own_page_ = at_origin(uri ? uri : "", backend_.origin());
    refusals_ = 0;
    calls_.reset();
    backend_.uploads().forget(config_.label);
    backend_.reply_bytes().forget(config_.label);
    app_.page_reset(config_.label);
  }
  if (event == WEBKIT_LOAD_FINISHED) app_.page_loaded(*this);
}

base::Result<Position> GtkWindowImpl::outer_position_impl() {
  return gate([this]() -> base::Result<Position> {
    const int scale = std::max(1, gtk_widget_get_scale_factor(window_));
    if (GdkWindow* gw = gtk_widget_get_window(window_)) {
      GdkRectangle r;
      gdk_window_get_frame_extents(gw, &r);
      return Position{r.x * scale, r.y * scale};
    }
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
    return Position{x * scale, y * scale};
  });
}

base::Result<Size> GtkWindowImpl::outer_size_impl() {
  return gate([this]() -> base::Result<Size> {
    const int scale = std::max(1, gtk_widget_get_scale_factor(window_));
    int w = 0, h = 0;
    if (GdkWindow* gw = gtk_widget_get_window(window_)) {
      GdkRectangle r;
      gdk_window_get_frame_extents(gw, &r);
      w = r.width;
      h = r.height;
    } else {
      gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
    }
    return Size{static_cast<std::uint32_t>(w * scale), static_cast<std::uint32_t>(h * scale)};
  });
}

base::Result<Size> GtkWindowImpl::inner_size_impl() {
  return gate([this]() -> base::Result<Size> {
    const int scale = std::max(1, gtk_widget_get_scale_factor(window_));
    int w = 0, h = 0;
    // Read from the X server, as the frame extents are: GTK's own size is the one of the last
    // configure event it handled, and a frame measured against it while a resize is on its way
    // comes out as large as the resize (the window was then pulled up to the top of the screen).
    if (GdkWindow* gw = gtk_widget_get_window(window_); gw && gtk_widget_get_mapped(window_)) {
      int x = 0, y = 0;
      gdk_window_get_geometry(gw, &x, &y, &w, &h);
    } else {
      gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
    }
    return Size{static_cast<std::uint32_t>(w * scale), static_cast<std::uint32_t>(h * scale)};
  });
}

base::Result<double> GtkWindowImpl::scale_factor_impl() {
  return gate([this]() -> base::Result<double> {
    return static_cast<double>(std::max(1, gtk_widget_get_scale_factor(window_)));
  });
}

base::Result<void> GtkWindowImpl::set_position_impl(Position p) {
  return gate([this, p]() -> base::Result<void> {
    const int scale = std::max(1, gtk_widget_get_scale_factor(window_));
    gtk_window_move(GTK_WINDOW(window_), p.x / scale, p.y / scale);
    return {};
  });
}

base::Result<void> GtkWindowImpl::set_size_impl(double w, double h) {
  return gate([this, w, h]() -> base::Result<void> {
    apply_size(w, h);
    return {};
  });
}

base::Result<void> GtkWindowImpl::center_impl() {
  return gate([this]() -> base::Result<void> {
    GdkDisplay* display = gtk_widget_get_display(window_);
    GdkWindow* gw = gtk_widget_get_window(window_);
    GdkMonitor* monitor = gw ? gdk_display_get_monitor_at_window(display, gw)
                             : gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return base::err("no monitor to centre on");
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
    gtk_window_move(GTK_WINDOW(window_), area.x + (area.width - w) / 2, area.y + (area.height - h) / 2);
    return {};
  });
}

base::Result<void> GtkWindowImpl::show_impl() {
  return gate([this]() -> base::Result<void> {
    gtk_widget_show(window_);
    return {};
  });
}

base::Result<void> GtkWindowImpl::hide_impl() {
  return gate([this]() -> base::Result<void> {
    gtk_widget_hide(window_);
    return {};
  });
}

base::Result<bool> GtkWindowImpl::is_visible_impl() {
  return gate([this]() -> base::Result<bool> { return static_cast<bool>(gtk_widget_get_visible(window_)); });
}

base::Result<void> GtkWindowImpl::set_focus_impl() {
  return gate([this]() -> base::Result<void> {
    gtk_window_present(GTK_WINDOW(window_));
    return {};
  });
}

base::Result<bool> GtkWindowImpl::is_focused_impl() {
  return gate([this]() -> base::Result<bool> { return static_cast<bool>(gtk_window_is_active(GTK_WINDOW(window_))); });
}

base::Result<void> GtkWindowImpl::close_impl() {
  return gate([this]() -> base::Result<void> {
    gtk_widget_destroy(window_);  // "destroy" tells the app
    return {};
  });
}

base::Result<void> GtkWindowImpl::set_always_on_top_impl(bool on) {
  return gate([this, on]() -> base::Result<void> {
    gtk_window_set_keep_above(GTK_WINDOW(window_), on);
    return {};
  });
}

base::Result<void> GtkWindowImpl::set_visible_on_all_workspaces_impl(bool on) {
  return gate([this, on]() -> base::Result<void> {
    if (on) gtk_window_stick(GTK_WINDOW(window_));
    else gtk_window_unstick(GTK_WINDOW(window_));
    return {};
  });
}

base::Result<void> GtkWindowImpl::set_skip_taskbar_impl(bool skip) {
  return gate([this, skip]() -> base::Result<void> {
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), skip);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(window_), skip);
    return {};
  });
}

base::Result<void> GtkWindowImpl::set_focusable_impl(bool focusable) {
  return gate([this, focusable]() -> base::Result<void> {
    gtk_window_set_accept_focus(GTK_WINDOW(window_), focusable);
    return {};
  });
}

void GtkWindowImpl::apply_input_shape() {
  if (!window_) return;
  if (!ignore_cursor_ && !input_region_) {
    gtk_widget_input_shape_combine_region(window_, nullptr);  // the whole window takes clicks
    return;
  }
  cairo_region_t* region = cairo_region_create();
  if (!ignore_cursor_) {
    for (const auto& r : *input_region_) {
      if (r.width <= 0 || r.height <= 0) continue;
      const cairo_rectangle_int_t rect{r.x, r.y, r.width, r.height};
      cairo_region_union_rectangle(region, &rect);
    }
  }
  gtk_widget_input_shape_combine_region(window_, region);
  cairo_region_destroy(region);
}

base::Result<void> GtkWindowImpl::set_ignore_cursor_events_impl(bool ignore) {
  return gate([this, ignore]() -> base::Result<void> {
    ignore_cursor_ = ignore;
    apply_input_shape();
    return {};
  });
}

base::Result<void> GtkWindowImpl::set_input_region_impl(const std::vector<Rect>& logical_rects) {
  return gate([this, rects = logical_rects]() -> base::Result<void> {
    input_region_ = rects;
    apply_input_shape();
    return {};
  });
}

// X11 has no way to keep a window out of other programs' captures. The flag is kept (our own
// screenshots honour it) and published on the window as _TAVELIN_CONTENT_PROTECTED, so the
// state can be seen from outside the program.
base::Result<void> GtkWindowImpl::set_content_protected_impl(bool on) {
  return gate([this, on]() -> base::Result<void> {
    publish_content_protection(on);
    return {};
  });
}

void GtkWindowImpl::publish_content_protection(bool on) {
  if (!window_) return;
  x11_set_cardinal(gtk_widget_get_window(window_), "_TAVELIN_CONTENT_PROTECTED", on ? 1 : 0);
}

std::uint64_t GtkWindowImpl::native_id_impl() {
  auto r = gate([this]() -> base::Result<std::uint64_t> { return x11_window_id(gtk_widget_get_window(window_)); });
  return r ? *r : 0;
}

void GtkWindowImpl::emit_impl(const std::string& event, const base::Json& payload) {
  auto script = std::make_shared<std::string>(deliver_script(app_.context().bridge_global, event, payload));
  auto run = [self = shared_from_this(), script] {
    if (self->destroyed_ || !self->view_) return;
    webkit_web_view_evaluate_javascript(self->view_, script->c_str(), static_cast<gssize>(script->size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  };
  app_.main_thread().post(std::move(run));
}

}  // namespace shell::gtk
