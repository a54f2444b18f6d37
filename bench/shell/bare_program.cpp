// The yardstick of the shell benchmarks: the least a WebKitGTK program does to show a page. One
// web context with a persistent data folder and one URI scheme serving a tiny page, and one or
// two windows in one web process shaped like the program's (a transparent, undecorated bar
// 675x99 kept above; a decorated 1350x980 window). WebKit paints as the program has it paint
// (the same choice of CPU or GL painting), so what the benchmarks compare is what the program's
// pages and set-up cost on top.
//
//   bare_program [--windows 1|2] [--data DIR] [--extensions DIR --collect FIFO]
//
// Each page reports its first animation frame; the program prints, per window,
//   first-frame window=N at=<ms since the epoch> since-navigation=<ms>
// and runs until it is sent SIGTERM or SIGINT. With --extensions (the folder of the shell's
// collector extension, as the program loads it under automation) and --collect (a named pipe),
// each write to the pipe has each window's web process collect its JavaScript garbage, and the
// program prints `collected window=N` for each.
#include <fcntl.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "collector/collector_message.h"
#include "render_policy.h"

namespace {

// Marks the first frame the way the program's pages do (the end of the first frame after the
// content is in the document: a task queued in that frame's animation callback), then says when.
constexpr const char* kPage = R"(<!doctype html>
<html lang="en"><head><meta charset="UTF-8"><title>bare</title>
<style>html,body{margin:0;background:transparent;font:14px sans-serif}
#root{margin:8px auto;width:320px;padding:8px 12px;border-radius:12px;background:#1e2430;color:#fff}</style>
</head><body><div id="root">bare WebKitGTK window</div>
<script>
requestAnimationFrame(() => {
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    const m = performance.mark('tavelin:first-frame');
    window.webkit.messageHandlers.bare.postMessage(JSON.stringify({
      at: performance.timeOrigin + m.startTime, sinceNavigation: m.startTime }));
  };
  channel.port2.postMessage(null);
});
</script></body></html>)";

void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  GBytes* body = g_bytes_new_static(kPage, std::strlen(kPage));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream,
                                                                     static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_content_type(response, "text/html; charset=utf-8");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  char* text = jsc_value_to_string(value);
  JSCContext* ctx = jsc_value_get_context(value);
  JSCValue* parsed = jsc_value_new_from_json(ctx, text);
  JSCValue* at = jsc_value_object_get_property(parsed, "at");
  JSCValue* since = jsc_value_object_get_property(parsed, "sinceNavigation");
  std::printf("first-frame window=%d at=%.3f since-navigation=%.3f\n", GPOINTER_TO_INT(data), jsc_value_to_double(at),
              jsc_value_to_double(since));
  std::fflush(stdout);
  g_object_unref(since);
  g_object_unref(at);
  g_object_unref(parsed);
  g_free(text);
}

WebKitWebView* open_window(WebKitWebContext* context, WebKitWebView* related, int index) {
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(ucm, "bare");
  g_signal_connect(ucm, "script-message-received::bare", G_CALLBACK(on_message), GINT_TO_POINTER(index));
  WebKitWebView* view = related ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                               "user-content-manager", ucm, nullptr))
                                : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                               "user-content-manager", ucm, nullptr));
  g_object_unref(ucm);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(window);
  gtk_window_set_title(win, index == 0 ? "bare bar" : "bare window");
  if (index == 0) {
    gtk_window_set_decorated(win, FALSE);
    gtk_window_set_keep_above(win, TRUE);
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)))
      gtk_widget_set_visual(window, rgba);
    gtk_widget_set_app_paintable(window, TRUE);
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
    gtk_window_set_default_size(win, 675, 99);
  } else {
    gtk_window_set_default_size(win, 1350, 980);
    gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  }
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));
  webkit_web_view_load_uri(view, "bare://localhost/index.html");
  gtk_widget_show(window);
  return view;
}

WebKitWebView* views[2] = {nullptr, nullptr};

void on_collected(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  WebKitUserMessage* reply = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (reply) {
    std::printf("collected window=%d\n", GPOINTER_TO_INT(data));
    g_object_unref(reply);
  } else {
    std::printf("not collected window=%d: %s\n", GPOINTER_TO_INT(data), error ? error->message : "?");
  }
  std::fflush(stdout);
  if (error) g_error_free(error);
}

gboolean on_collect(gint fd, GIOCondition, gpointer) {
  char buffer[256];
  bool asked = false;
  while (read(fd, buffer, sizeof buffer) > 0) asked = true;
  if (!asked) return G_SOURCE_CONTINUE;
  for (int i = 0; i < 2; ++i) {
    if (!views[i]) continue;
    webkit_web_view_send_message_to_page(views[i], webkit_user_message_new(shell::gtk::kCollectMessage, nullptr),
                                         nullptr, on_collected, GINT_TO_POINTER(i));
  }
  return G_SOURCE_CONTINUE;
}

gboolean on_signal(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  int windows = 1;
  std::string data, extensions, collect;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--windows" && i + 1 < argc) {
      windows = std::atoi(argv[++i]);
    } else if (arg == "--data" && i + 1 < argc) {
      data = argv[++i];
    } else if (arg == "--extensions" && i + 1 < argc) {
      extensions = argv[++i];
    } else if (arg == "--collect" && i + 1 < argc) {
      collect = argv[++i];
    } else {
      std::fprintf(stderr, "usage: bare_program [--windows 1|2] [--data DIR] [--extensions DIR --collect FIFO]\n");
      return 2;
    }
  }
  if (windows < 1 || windows > 2) {
    std::fprintf(stderr, "bare_program: --windows takes 1 or 2\n");
    return 2;
  }
  if (data.empty()) data = std::string(g_get_user_data_dir()) + "/bare-program";

  if (shell::gtk::prefer_cpu_rendering(shell::gtk::RenderEnvironment::current(), shell::gtk::has_gpu_device("/dev"))) {
    setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
  }
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "bare_program: cannot open the display\n");
    return 1;
  }
  const std::string data_dir = data + "/data", cache_dir = data + "/cache";
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                                      "base-cache-directory", cache_dir.c_str(),
                                                                      nullptr);
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager, nullptr));
  if (!extensions.empty()) webkit_web_context_set_web_extensions_directory(context, extensions.c_str());
  if (!collect.empty()) {
    // Opened for writing too, so the pipe never reads as closed when a writer goes.
    const int fd = open(collect.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      std::fprintf(stderr, "bare_program: cannot open %s\n", collect.c_str());
      return 2;
    }
    g_unix_fd_add(fd, G_IO_IN, on_collect, nullptr);
  }
  webkit_web_context_register_uri_scheme(context, "bare", on_scheme_request, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "bare");

  views[0] = open_window(context, nullptr, 0);
  if (windows == 2) views[1] = open_window(context, views[0], 1);

  g_unix_signal_add(SIGTERM, on_signal, nullptr);
  g_unix_signal_add(SIGINT, on_signal, nullptr);
  gtk_main();
  g_object_unref(context);
  g_object_unref(manager);
  return 0;
}
