// Downloads started by the pages (a link with the download attribute, say): saved in the user's
// downloads folder under a cleaned, unused name, whatever name or folder the page had in mind.
// The page that started one hears where it went ("download-finished") or that it failed
// ("download-failed"), with the download's address (a page's blob: address tells its downloads
// apart) and the name WebKit suggested.
#include <base/log.h>
#include <shell/downloads.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "gtk_internal.h"

namespace shell::gtk {

namespace {
constexpr std::string_view kModule = "shell::gtk";
constexpr const char* kPathKey = "shell-download-path";
constexpr const char* kNameKey = "shell-download-name";

// What the handlers of every download need.
struct Watch {
  GtkBackendImpl* backend;
  mode_t file_mode;
};

std::filesystem::path downloads_folder() {
  // The XDG user folder when the user has one set up, else ~/Downloads.
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); dir && *dir) return dir;
  return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

const char* reserved_path(WebKitDownload* download) {
  return static_cast<const char*>(g_object_get_data(G_OBJECT(download), kPathKey));
}

const char* suggested_name(WebKitDownload* download) {
  const auto* name = static_cast<const char*>(g_object_get_data(G_OBJECT(download), kNameKey));
  return name ? name : "";
}

std::string address_of(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

// Tells the page of the window whose view started the download; a download of no window of
// ours (or of one that has closed) tells nobody.
void tell_page(GtkBackendImpl* backend, WebKitDownload* download, const std::string& event, base::Json payload) {
  auto window = backend->window_of(webkit_download_get_web_view(download));
  if (!window) return;
  payload["url"] = address_of(download);
  payload["name"] = suggested_name(download);
  window->emit(event, payload);
}

gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested, gpointer) {
  g_object_set_data_full(G_OBJECT(download), kNameKey, g_strdup(suggested ? suggested : ""), g_free);
  const std::string name = clean_download_name(suggested ? suggested : "");
  auto path = reserve_download_path(downloads_folder(), name);
  if (!path) {
    base::log::error(kModule, "download refused", {{"error", path.message()}});
    webkit_download_cancel(download);
    return TRUE;
  }
  g_object_set_data_full(G_OBJECT(download), kPathKey, g_strdup(path->c_str()), g_free);
  // The empty file reserved the name; the download takes its place.
  webkit_download_set_allow_overwrite(download, TRUE);
  gchar* uri = g_filename_to_uri(path->c_str(), nullptr, nullptr);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  base::log::info(kModule, "download started", {{"path", path->string()}});
  return TRUE;
}

void on_failed(WebKitDownload* download, GError* error, gpointer data) {
  const char* path = reserved_path(download);
  const std::string message = error ? error->message : "the download failed";
  base::log::warn(kModule, "download failed", {{"path", path ? path : ""}, {"error", message}});
  // Nothing half-written (nor the empty reservation) stays behind.
  if (path) std::remove(path);
  g_object_set_data(G_OBJECT(download), kPathKey, nullptr);
  tell_page(static_cast<const Watch*>(data)->backend, download, "download-failed", base::Json{{"error", message}});
}

void on_finished(WebKitDownload* download, gpointer data) {
  // After a failure WebKit reports the end too; the path is gone by then.
  const char* path = reserved_path(download);
  if (!path) return;
  // Written by the network process, which keeps its files to the user: a download is the
  // user's to share, so it gets the mode any new file of theirs gets.
  const auto* watch = static_cast<const Watch*>(data);
  if (::chmod(path, watch->file_mode) != 0)
    base::log::warn(kModule, "download mode not set", {{"path", path}, {"error", std::strerror(errno)}});
  base::log::info(kModule, "download finished", {{"path", path}});
  tell_page(watch->backend, download, "download-finished", base::Json{{"path", path}});
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), data);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), data);
}
}  // namespace

void watch_downloads(WebKitWebContext* context, GtkBackendImpl* backend, mode_t file_mode) {
  // Lives as long as the context's handler.
  g_signal_connect_data(
      context, "download-started", G_CALLBACK(on_download_started), new Watch{backend, file_mode},
      [](gpointer data, GClosure*) { delete static_cast<Watch*>(data); }, GConnectFlags{});
}

}  // namespace shell::gtk
