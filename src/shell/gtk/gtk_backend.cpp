#include <base/log.h>
#include <base/private_files.h>

#include <glib-unix.h>
#include <libsoup/soup.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <sstream>

#include <render_policy.h>
#include "collector/collector_message.h"
#include "gtk_internal.h"

namespace shell {

namespace gtk {
namespace {
constexpr std::string_view kModule = "shell::gtk";

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  static_cast<GtkBackendImpl*>(data)->serve(request);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  static_cast<GtkBackendImpl*>(data)->automation_started(session);
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<GtkBackendImpl*>(data)->automation_view();
}

// Each write to the request pipe asks for one collection (several written at once count once).
gboolean on_collect_request(gint fd, GIOCondition, gpointer data) {
  char buffer[256];
  bool asked = false;
  while (::read(fd, buffer, sizeof buffer) > 0) asked = true;
  if (asked) static_cast<GtkBackendImpl*>(data)->collect_garbage();
  return G_SOURCE_CONTINUE;
}

// Opens the pipe the collection requests come through; -1 when `path` is not a named pipe (a
// regular file would always read as ready). Opened for writing too, so it never reads as closed
// when a writer goes.
int open_request_pipe(const char* path) {
  const int fd = ::open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

struct Collection {
  std::string window;
};

void on_collected(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Collection> collection(static_cast<Collection*>(data));
  GError* error = nullptr;
  WebKitUserMessage* reply = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (reply) {
    GVariant* figures = webkit_user_message_get_parameters(reply);
    const char* heap = figures && g_variant_is_of_type(figures, G_VARIANT_TYPE_STRING)
                           ? g_variant_get_string(figures, nullptr)
                           : "{}";
    base::log::info(kModule, "javascript garbage collected", {{"window", collection->window}, {"heap", heap}});
    g_object_unref(reply);
  } else {
    base::log::warn(kModule, "javascript garbage not collected",
                    {{"window", collection->window}, {"error", error ? error->message : "?"}});
  }
  if (error) g_error_free(error);
}

gboolean run_closure(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}
void free_closure(gpointer data) { delete static_cast<std::function<void()>*>(data); }

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool is_text(std::string_view mime) {
  return mime.starts_with("text/") || mime == "application/json" || mime == "image/svg+xml";
}

void respond(WebKitURISchemeRequest* request, int status, const char* reason, std::string_view mime, GBytes* body,
             const std::string& csp) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream,
                                                                     static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
  std::string type(mime);
  if (is_text(mime)) type += "; charset=utf-8";
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// "1.1.12" -> {1, 1, 12}; missing or odd parts read as 0.
std::array<guint64, 3> version_numbers(const std::string& version) {
  std::array<guint64, 3> out{0, 0, 0};
  std::istringstream in(version);
  for (auto& n : out) {
    std::string part;
    if (!std::getline(in, part, '.')) break;
    n = std::strtoull(part.c_str(), nullptr, 10);
  }
  return out;
}

// Starts the network process of the website data, the WebKit process that writes every file of
// it (local storage, caches, cookies) and the pages' downloads, under the umask 077: its files
// are created 0600 and its folders 0700. A child takes the umask it was started with, and WebKit
// starts this one the first time it has something to tell it, which setting the cookie policy
// (to WebKit's default) is; the program's own umask is back at once. Returns the mode a new
// file of the user gets under that umask (0666 less it), which the downloads are given back.
mode_t start_private_network_process(WebKitWebsiteDataManager* data) {
  const mode_t own = ::umask(077);
  webkit_cookie_manager_set_accept_policy(webkit_website_data_manager_get_cookie_manager(data),
                                          WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY);
  ::umask(own);
  return 0666 & ~own;
}

// Without a GPU, Skia's GPU backend runs on Mesa's software rasteriser: it JIT-compiles its
// many GL shaders with LLVM while it paints, which costs the overlay's first frame about 80 ms
// and goes on well after it. Skia's CPU raster paints the same pixels natively; the layers are
// still composited with GL as before. WebKit reads the choice from its environment variable,
// which the web processes inherit.
void choose_rendering() {
  if (!prefer_cpu_rendering(RenderEnvironment::current(), has_gpu_device("/dev"))) return;
  setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
  base::log::debug(kModule, "no GPU: Skia paints on the CPU");
}

}  // namespace

// Before any web context, and before the application starts its threads: setenv is only safe
// while nothing else reads the environment.
GtkBackendImpl::GtkBackendImpl(GtkOptions options) : options_(options) { choose_rendering(); }

GtkBackendImpl::~GtkBackendImpl() {
  // A view that outlives the backend must not clear a pointer in freed memory.
  if (anchor_) g_object_remove_weak_pointer(G_OBJECT(anchor_), reinterpret_cast<gpointer*>(&anchor_));
  if (context_) g_object_unref(context_);
  if (data_manager_) g_object_unref(data_manager_);
}

base::Result<void> GtkBackendImpl::init(App& app) {
  app_ = &app;
  const Context& ctx = app.context();
  if (ctx.scheme.empty()) return base::err("no URI scheme configured");
  const std::string prgname = ctx.package.package_name.empty() ? ctx.package.identifier : ctx.package.package_name;
  if (!prgname.empty()) g_set_prgname(prgname.c_str());
  if (!ctx.package.product_name.empty()) g_set_application_name(ctx.package.product_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return base::err("cannot open the display (is DISPLAY set?)");
  main_ = std::this_thread::get_id();

  origin_ = ctx.scheme + "://localhost";
  csp_ = content_security_policy(ctx);
#ifdef SHELL_DEV_SERVER
  // Pages come from the development server instead of the embedded assets; the bridge is the
  // same, and navigation stays limited to that one origin.
  if (const char* dev = std::getenv((upper(ctx.scheme) + "_DEV_URL").c_str()); dev && *dev) {
    origin_ = dev;
    while (origin_.ends_with('/')) origin_.pop_back();
    base::log::warn(kModule, "pages load from the development server", {{"url", origin_}});
  }
#endif

  const char* console_env = std::getenv((upper(ctx.scheme) + "_WEBVIEW_CONSOLE").c_str());
  console_ = options_.console_to_stdout || (console_env && std::string_view(console_env) == "1");

  // One persistent store for every view: local storage survives restarts and is shared, so a
  // `storage` event written in one window reaches the others.
  const std::filesystem::path dir = ctx.data_dir.empty() ? app.data_dir() / "webview"
                                                         : std::filesystem::path(ctx.data_dir);
  // Local storage holds the signed-in session. WebKit's network process writes it (and the rest
  // of the website data) and is started below so that what it makes is the user's alone; each
  // start also takes the group's and others' rights from what an earlier run left.
  auto tightened = base::make_private_folder(dir);
  if (tightened) tightened = base::tighten_tree(dir);
  if (!tightened) base::log::warn(kModule, "web view data may be readable by others", {{"error", tightened.message()}});
  const std::string data_dir = (dir / "data").string(), cache_dir = (dir / "cache").string();
  data_manager_ = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(), "base-cache-directory",
                                                  cache_dir.c_str(), nullptr);
  context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data_manager_, nullptr));
  webkit_web_context_register_uri_scheme(context_, ctx.scheme.c_str(), on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, ctx.scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, ctx.scheme.c_str());
  const mode_t user_files = start_private_network_process(data_manager_);
  watch_downloads(context_, this, user_files);

  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
    // Benchmarks measure memory after a collection of the pages' garbage: they name the folder
    // of the collector extension and a named pipe; each write to it asks every page's web process
    // to collect. (A pipe, not a signal: a signal delivered to this process upsets WebKit's
    // remote inspector, which the automation goes through.)
    const char* extensions = std::getenv((upper(ctx.scheme) + "_WEB_EXTENSIONS").c_str());
    const char* requests = std::getenv((upper(ctx.scheme) + "_COLLECT_REQUESTS").c_str());
    if (extensions && *extensions) {
      webkit_web_context_set_web_extensions_directory(context_, extensions);
      base::log::info(kModule, "web extensions loaded", {{"folder", extensions}});
    }
    if (requests && *requests) {
      const int fd = open_request_pipe(requests);
      if (fd >= 0) {
        g_unix_fd_add(fd, G_IO_IN, on_collect_request, this);
      } else {
        base::log::warn(kModule, "collection requests not read: not a named pipe", {{"path", requests}});
      }
    }
  }
  base::log::debug(kModule, "web context ready",
                   {{"data", data_dir}, {"automation", options_.automation}, {"assets", ctx.assets.size()}});
  return {};
}

base::Result<WindowPtr> GtkBackendImpl::create_window(App& app, const WindowConfig& config) {
  if (!on_main_thread()) return base::err("create_window called off the main thread");
  auto window = std::make_shared<GtkWindowImpl>(*this, app, config);
  BASE_TRY_VOID(window->build());
  return WindowPtr(window);
}

void GtkBackendImpl::offer_process_anchor(WebKitWebView* view) {
  if (anchor_ || !view) return;
  anchor_ = view;
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&anchor_));
}

void GtkBackendImpl::post_main(std::function<void()> fn) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_closure, new std::function<void()>(std::move(fn)), free_closure);
}

int GtkBackendImpl::run_loop(std::function<void()> ready) {
  g_idle_add_full(G_PRIORITY_HIGH, run_closure, new std::function<void()>(std::move(ready)), free_closure);
  gtk_main();
  return exit_code_;
}

void GtkBackendImpl::quit(int code) {
  if (quit_requested_.exchange(true)) return;  // the first exit code stays
  exit_code_ = code;
  post_main([] {
    if (gtk_main_level() > 0) gtk_main_quit();
  });
}

namespace {

void respond_text(WebKitURISchemeRequest* request, int status, const char* reason, const std::string& body,
                  const std::string& csp) {
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  respond(request, status, reason, "text/plain", bytes, csp);
  g_bytes_unref(bytes);
}

// One page's upload of a call's bytes, read from the request body a piece at a time on the
// main loop (so a large one never holds the loop for long), straight into its buffer.
struct UploadRead {
  static constexpr std::size_t kPiece = std::size_t{1} << 20;
  GtkBackendImpl* backend;
  WebKitURISchemeRequest* request;
  GInputStream* body;
  std::string window;
  std::string csp;
  std::vector<std::uint8_t> bytes;
  std::size_t filled = 0;

  ~UploadRead() {
    g_object_unref(body);
    g_object_unref(request);
  }
  void next() {
    if (bytes.size() < filled + kPiece) bytes.resize(std::max(bytes.size() * 2, filled + kPiece));
    g_input_stream_read_async(body, bytes.data() + filled, kPiece, G_PRIORITY_DEFAULT, nullptr, on_read, this);
  }
  static void on_read(GObject* source, GAsyncResult* result, gpointer data);
};

void UploadRead::on_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<UploadRead> self(static_cast<UploadRead*>(data));
  GError* error = nullptr;
  const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
  if (n < 0) {
    base::log::warn(kModule, "upload failed", {{"window", self->window}, {"error", error ? error->message : "?"}});
    respond_text(self->request, 400, "Bad Request", "the upload failed", self->csp);
    if (error) g_error_free(error);
    return;
  }
  if (n > 0) {
    self->filled += static_cast<std::size_t>(n);
    if (self->filled > UploadStore::kMaxUploadBytes) {
      respond_text(self->request, 413, "Payload Too Large", "the call's bytes are too large", self->csp);
      return;
    }
    self.release()->next();
    return;
  }
  self->bytes.resize(self->filled);
  auto token = self->backend->uploads().put(self->window, std::move(self->bytes));
  if (!token) return respond_text(self->request, 413, "Payload Too Large", token.message(), self->csp);
  respond_text(self->request, 200, "OK", *token, self->csp);
}

// The body's length as the page gives it (`?size=N`), so the buffer is taken once instead of
// grown and copied; 0 when absent or too large. Only a hint: a longer body still fits.
std::size_t size_hint(const char* uri) {
  const std::string_view u = uri ? uri : "";
  const auto at = u.find("?size=");
  if (at == std::string_view::npos) return 0;
  std::size_t n = 0;
  const auto digits = u.substr(at + 6);
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || end == digits.data() || n > UploadStore::kMaxUploadBytes) return 0;
  return n;
}

}  // namespace

// The page fetches a reply's bytes from REPLY/KEY/TOKEN: the key says the request comes from the
// window's page (a frame does not know it), the token which reply, once, within its lifetime.
void GtkBackendImpl::serve_reply_bytes(WebKitURISchemeRequest* request, std::string_view rest) {
  auto window = window_of(webkit_uri_scheme_request_get_web_view(request));
  const auto slash = rest.find('/');
  const std::string_view key = rest.substr(0, slash);
  if (!window || slash == std::string_view::npos || key != window->upload_key()) {
    if (window && window->first_refusal(GtkWindowImpl::Refusal::upload))
      base::log::warn(kModule, "reply bytes refused: the request did not come from the window's page",
                      {{"window", window->label()}});
    return respond_text(request, 403, "Forbidden", "no reply bytes", csp_);
  }
  auto bytes = reply_bytes_.take(window->label(), rest.substr(slash + 1));
  if (!bytes) return respond_text(request, 404, "Not Found", "no reply bytes", csp_);
  auto* owned = new std::vector<std::uint8_t>(std::move(*bytes));
  GBytes* body = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, owned);
  respond(request, 200, "OK", "application/octet-stream", body, csp_);
  g_bytes_unref(body);
}

std::shared_ptr<GtkWindowImpl> GtkBackendImpl::window_of(WebKitWebView* view) const {
  if (!view) return nullptr;
  for (const auto& w : app_->windows()) {
    auto gtk = std::dynamic_pointer_cast<GtkWindowImpl>(w);
    if (gtk && gtk->view() == view) return gtk;
  }
  return nullptr;
}

void GtkBackendImpl::serve(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const std::string upload_prefix = std::string(kUploadPath) + "/";
  const std::string reply_prefix = std::string(kReplyPath) + "/";
  if (method && std::string_view(method) == "GET" && path && std::string_view(path).starts_with(reply_prefix))
    return serve_reply_bytes(request, std::string_view(path).substr(reply_prefix.size()));
  if (method && std::string_view(method) == "POST" && path && std::string_view(path).starts_with(upload_prefix)) {
    // The page sends its upload to UPLOAD/KEY?size=N (the query is not part of the path). A
    // request from any of the window's frames comes through the window's view too; only the
    // page's bridge knows the key.
    auto window = window_of(webkit_uri_scheme_request_get_web_view(request));
    const std::string_view key = std::string_view(path).substr(upload_prefix.size());
    if (window && key != window->upload_key()) {
      if (window->first_refusal(GtkWindowImpl::Refusal::upload))
        base::log::warn(kModule, "upload refused: it did not come from the window's page",
                        {{"window", window->label()}});
      return respond_text(request, 403, "Forbidden", "no upload", csp_);
    }
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    if (!window || !body) {
      if (body) g_object_unref(body);
      return respond_text(request, 400, "Bad Request", "no upload", csp_);
    }
    auto* read = new UploadRead{this, WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), body, window->label(), csp_,
                                {}};
    // One piece more than announced, so the end of the body is seen without growing the buffer.
    read->bytes.resize(size_hint(uri) + UploadRead::kPiece);
    read->next();
    return;
  }
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  const bool local = parsed && g_uri_get_host(parsed) && std::string_view(g_uri_get_host(parsed)) == "localhost" &&
                     g_uri_get_port(parsed) == -1;
  if (parsed) g_uri_unref(parsed);

  const AssetTable& assets = app_->context().assets;
  // A route loads the page of the window that asks; a request of no window's (a service's) the
  // default page.
  const auto asking = window_of(webkit_uri_scheme_request_get_web_view(request));
  const std::string resolved = asking ? assets.resolve(path ? path : "/", asking->page())
                                      : assets.resolve(path ? path : "/");
  const Asset* asset = local ? assets.find(resolved) : nullptr;
  // Workers run under the policy of the response they come from: some paths carry their own.
  const PathPolicy* own = path_policy(app_->context(), resolved);
  const std::string& csp = own ? own->csp : csp_;
  if (!asset) {
    base::log::debug(kModule, "asset not found", {{"uri", uri ? uri : ""}});
    static constexpr char kBody[] = "Not Found";
    GBytes* body = g_bytes_new_static(kBody, sizeof kBody - 1);
    respond(request, 404, "Not Found", "text/plain", body, csp);
    g_bytes_unref(body);
    return;
  }
  auto bytes = assets_.get(*asset);
  if (!bytes) {
    base::log::error(kModule, "embedded asset is corrupt", {{"path", resolved}});
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_INVALID_DATA, "corrupt embedded asset");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The response holds its own reference, so a body WebKit still reads survives its eviction.
  auto* held = new std::shared_ptr<const std::string>(bytes);
  GBytes* body = g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::shared_ptr<const std::string>*>(p); },
      held);
  respond(request, 200, "OK", mime_type(resolved), body, csp);
  g_bytes_unref(body);
}

WebKitWebView* GtkBackendImpl::automation_view() {
  // The first request gets the window the program already made (so the session starts on it);
  // later requests (window/new) get fresh windows.
  if (!handed_main_view_) {
    handed_main_view_ = true;
    const auto& configured = app_->context().windows;
    WindowPtr main = configured.empty() ? nullptr : app_->get_window(configured.front().label);
    if (!main) {
      auto all = app_->windows();
      if (!all.empty()) main = all.front();
    }
    if (auto* w = dynamic_cast<GtkWindowImpl*>(main.get()); w && w->view()) return w->view();
  }
  WindowConfig config;
  config.label = "automation-" + std::to_string(++automation_windows_);
  auto created = app_->create_window(config);
  if (!created) {
    base::log::error(kModule, "automation window failed", {{"error", created.message()}});
    return nullptr;
  }
  auto* w = dynamic_cast<GtkWindowImpl*>(created.value().get());
  return w ? w->view() : nullptr;
}

void GtkBackendImpl::collect_garbage() {
  for (const auto& w : app_->windows()) {
    auto gtk = std::dynamic_pointer_cast<GtkWindowImpl>(w);
    if (!gtk || !gtk->view()) continue;
    webkit_web_view_send_message_to_page(gtk->view(), webkit_user_message_new(kCollectMessage, nullptr), nullptr,
                                         on_collected, new Collection{gtk->label()});
  }
}

void GtkBackendImpl::automation_started(WebKitAutomationSession* session) {
  const PackageInfo& pkg = app_->package();
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, pkg.product_name.c_str());
  const auto v = version_numbers(pkg.version);
  webkit_application_info_set_version(info, v[0], v[1], v[2]);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), this);
  base::log::info(kModule, "automation session started", {{"session", webkit_automation_session_get_id(session)}});
}

}  // namespace gtk

std::unique_ptr<Backend> make_gtk_backend(GtkOptions options) { return std::make_unique<gtk::GtkBackendImpl>(options); }

}  // namespace shell
