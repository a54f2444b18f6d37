// Downloads started by the pages (a link with the download attribute, say): saved in the user's
// downloads folder under a cleaned, unused name, whatever name or folder the page had in mind.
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

std::filesystem::path downloads_folder() {
  // The XDG user folder when the user has one set up, else ~/Downloads.
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); dir && *dir) return dir;
  return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

const char* reserved_path(WebKitDownload* download) {
  return static_cast<const char*>(g_object_get_data(G_OBJECT(download), kPathKey));
}

gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested, gpointer) {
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

void on_failed(WebKitDownload* download, GError* error, gpointer) {
  const char* path = reserved_path(download);
  base::log::warn(kModule, "download failed", {{"path", path ? path : ""}, {"error", error ? error->message : ""}});
  // Nothing half-written (nor the empty reservation) stays behind.
  if (path) std::remove(path);
  g_object_set_data(G_OBJECT(download), kPathKey, nullptr);
}

void on_finished(WebKitDownload* download, gpointer data) {
  const char* path = reserved_path(download);
  if (!path) return;
  // Written by the network process, which keeps its files to the user: a download is the
  // user's to share, so it gets the mode any new file of theirs gets.
  const auto mode = static_cast<mode_t>(GPOINTER_TO_UINT(data));
  if (::chmod(path, mode) != 0)
    base::log::warn(kModule, "download mode not set", {{"path", path}, {"error", std::strerror(errno)}});
  base::log::info(kModule, "download finished", {{"path", path}});
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), data);
}
}  // namespace

void watch_downloads(WebKitWebContext* context, mode_t file_mode) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started),
                   GUINT_TO_POINTER(static_cast<guint>(file_mode)));
}

}  // namespace shell::gtk
