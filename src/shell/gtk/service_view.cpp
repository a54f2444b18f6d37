// A service's page (shell/service.h) in WebKit: a web view in no window, unrelated to the
// windows' views so that it gets a web process of its own, with no bridge and no message handler.
// Requests reach it as calls of its handler (the reply is what the call's promise gives); a
// restart ends its web process, which stops whatever runs there, and loads the page anew.
#include <base/json_text.h>
#include <base/log.h>

#include "gtk_internal.h"

namespace shell::gtk {

namespace {

constexpr std::string_view kModule = "shell::service";

class GtkServiceView final : public ServiceView {
 public:
  GtkServiceView(GtkBackendImpl& backend, ServiceConfig config, Events events)
      : backend_(backend), config_(std::move(config)), events_(std::move(events)) {
    std::string_view page = config_.url;
    while (page.starts_with('/')) page.remove_prefix(1);
    url_ = backend_.origin() + "/" + std::string(page);
  }

  ~GtkServiceView() override {
    if (!view_) return;
    g_signal_handlers_disconnect_by_data(view_, this);
    webkit_web_view_terminate_web_process(view_);
    gtk_widget_destroy(GTK_WIDGET(view_));
    g_object_unref(view_);
  }

  GtkServiceView(const GtkServiceView&) = delete;
  GtkServiceView& operator=(const GtkServiceView&) = delete;

  void restart() override {
    if (!view_) {
      build();
    } else {
      // What the old page was doing ends with its process; WebKit starts a new one for the load.
      ending_ = true;
      webkit_web_view_terminate_web_process(view_);
    }
    awaiting_start_ = true;
    load_failed_ = false;
    webkit_web_view_load_uri(view_, url_.c_str());
    base::log::debug(kModule, "service page load requested", {{"service", config_.name}});
  }

  void call(const base::Json& message, Done done) override {
    if (!view_) return done(base::err("the service page is not loaded"));
    std::string text;
    base::append_json_text(text, message);
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&builder, "{sv}", "message", g_variant_new_string(text.c_str()));
    GVariant* args = g_variant_ref_sink(g_variant_builder_end(&builder));
    // The load can finish before the page's module has defined its handler: then the call waits
    // for the page to say it is ready.
    static const std::string body = std::string("const service = window.") + std::string(kServiceGlobal) +
                                    " ?? await new Promise((resolve) => window.addEventListener('" +
                                    std::string(kServiceReadyEvent) + "', () => resolve(window." +
                                    std::string(kServiceGlobal) +
                                    "), { once: true }));\nreturn await service.handle(JSON.parse(message));";
    auto* pending = new Pending{alive_, std::move(done)};
    webkit_web_view_call_async_javascript_function(view_, body.c_str(), static_cast<gssize>(body.size()), args, nullptr,
                                                   nullptr, nullptr, on_called, pending);
    g_variant_unref(args);
  }

 private:
  struct Pending {
    std::weak_ptr<int> alive;
    Done done;
  };

  void build() {
    WebKitUserContentManager* ucm = webkit_user_content_manager_new();  // nothing in it: no bridge
    // Not related to the windows' views, so the page gets a web process of its own.
    view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", backend_.web_context(),
                                                           "user-content-manager", ucm, nullptr)));
    g_object_unref(ucm);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, backend_.console_to_stdout());
    webkit_settings_set_enable_html5_local_storage(settings, FALSE);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_terminated), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  }

  static void on_called(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    base::Result<base::Json> reply = base::Json();
    if (!value) {
      reply = base::err(error && error->message ? error->message : "the service page did not answer");
    } else if (char* json = jsc_value_to_json(value, 0)) {
      auto parsed = base::Json::parse(json, nullptr, false);
      g_free(json);
      if (parsed.is_discarded()) reply = base::err("the service page's reply is not JSON");
      else reply = std::move(parsed);
    }  // undefined (no JSON text) is a null reply
    if (value) g_object_unref(value);
    if (error) g_error_free(error);
    if (!pending->alive.expired()) pending->done(std::move(reply));
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<GtkServiceView*>(data);

    if (event == WEBKIT_LOAD_STARTED) {
      self->awaiting_start_ = false;
      self->load_failed_ = false;
    } else if (event == WEBKIT_LOAD_FINISHED) {
      // The end of a load that a restart cut short is not the new page.
      if (self->awaiting_start_ || self->load_failed_) return;
      self->ending_ = false;
      if (self->events_.loaded) self->events_.loaded();
    }
  }

  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
    auto* self = static_cast<GtkServiceView*>(data);
    if (self->awaiting_start_ || g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
      return FALSE;
    self->load_failed_ = true;
    if (self->events_.failed) self->events_.failed(std::string("its page did not load: ") + error->message);
    return FALSE;
  }

  static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* self = static_cast<GtkServiceView*>(data);
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API && self->ending_) return;
    const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "its web process ran out of memory"
                                                                         : "its web process crashed";
    if (self->events_.failed) self->events_.failed(why);
  }

  // The page stays on the program's own origin and opens nothing.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
    auto* self = static_cast<GtkServiceView*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri && std::string_view(uri).starts_with(self->backend_.origin() + "/")) return FALSE;
    } else if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;
    }
    base::log::warn(kModule, "service page navigation refused", {{"service", self->config_.name}});
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    webkit_permission_request_deny(request);
    return TRUE;
  }

  GtkBackendImpl& backend_;
  ServiceConfig config_;
  Events events_;
  std::string url_;
  WebKitWebView* view_ = nullptr;
  bool ending_ = false;          // a termination of ours, not a crash
  bool awaiting_start_ = false;  // a load was asked for and has not started yet
  bool load_failed_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // calls still out hold it weakly
};

}  // namespace

std::unique_ptr<ServiceView> GtkBackendImpl::create_service_view(App&, const ServiceConfig& config,
                                                                 ServiceView::Events events) {
  if (!on_main_thread()) return nullptr;
  return std::make_unique<GtkServiceView>(*this, config, std::move(events));
}

}  // namespace shell::gtk
