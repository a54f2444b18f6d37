// The baseline of the CPU benchmark: one GTK window holding one WebKit web view and nothing else,
// painting the way the program's windows paint (page content on the CPU when GL could only be
// the software rasteriser). It loads the HTML file it is given and runs until it is ended.
//   bare_window WIDTH HEIGHT FILE.html
#include <gtk/gtk.h>
#include <render_policy.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bare_window WIDTH HEIGHT FILE.html\n");
    return 2;
  }
  const int width = std::atoi(argv[1]);
  const int height = std::atoi(argv[2]);
  if (shell::gtk::prefer_cpu_rendering(shell::gtk::RenderEnvironment::current(), shell::gtk::has_gpu_device("/dev"))) {
    setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
  }
  gtk_init(&argc, &argv);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare WebKitGTK window");
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  GFile* file = g_file_new_for_path(argv[3]);
  char* uri = g_file_get_uri(file);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  g_free(uri);
  g_object_unref(file);

  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
