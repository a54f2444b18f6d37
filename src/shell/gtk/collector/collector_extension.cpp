// A web process extension for benchmarks alone: it collects the JavaScript garbage of the web
// process it runs in when the program asks. A web process collects its garbage when it next
// allocates enough; a page at rest allocates little, so what it holds at rest is what it still
// uses plus what it dropped since the last collection, in proportions no reading can tell apart.
// A collection on request separates them.
//
// The program loads it only when it runs under automation and its <SCHEME>_WEB_EXTENSIONS names
// this module's folder (gtk_backend.cpp); pages cannot reach it: it answers the program's own
// messages to a page (kCollectMessage), which no script of a page can send.
#include <JavaScriptCore/JavaScript.h>
#include <webkit2/webkit-web-extension.h>

#include <string>

#include "collector_message.h"

// JavaScriptCore's own full, synchronous collection (what its test tools call); the public
// JSGarbageCollect only hints that garbage was left and lets the collector pick its moment. And
// its figures of the heap: sizes in bytes, and how many objects of each class it holds.
extern "C" JS_EXPORT void JSSynchronousGarbageCollectForDebugging(JSContextRef context);
extern "C" JS_EXPORT JSObjectRef JSGetMemoryUsageStatistics(JSContextRef context);

namespace {

// The heap's figures after the collection, as JSON text ("{}" when there are none).
GVariant* statistics(JSGlobalContextRef context) {
  std::string text = "{}";
  if (JSObjectRef stats = context ? JSGetMemoryUsageStatistics(context) : nullptr) {
    if (JSStringRef json = JSValueCreateJSONString(context, stats, 0, nullptr)) {
      text.resize(JSStringGetMaximumUTF8CStringSize(json));
      text.resize(JSStringGetUTF8CString(json, text.data(), text.size()) - 1);
      JSStringRelease(json);
    }
  }
  return g_variant_new_string(text.c_str());
}

gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), shell::gtk::kCollectMessage) != 0) return FALSE;
  // Every page of the process shares one heap: a collection from any page's frame collects all.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSGlobalContextRef context = webkit_frame_get_javascript_global_context(webkit_web_page_get_main_frame(page));
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (context) JSSynchronousGarbageCollectForDebugging(context);
  webkit_user_message_send_reply(message, webkit_user_message_new(shell::gtk::kCollectMessage, statistics(context)));
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
