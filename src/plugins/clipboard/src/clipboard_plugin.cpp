/*
 * Answers the pages' four clipboard commands and also holds the in-memory clipboard used by tests.
 * Text goes straight to the Clipboard object, while images cross threads: a write decodes on the
 * blocking pool and then sets the pixels on the main thread, and a read fetches pixels first and
 * encodes them on the pool. The reply travels along with the work, and the last step settles it.
 */
#include <plugins/clipboard.h>

#include <base/base64.h>
#include <base/log.h>
#include <plugins/blocking.h>
#include <shell/app.h>

namespace plugins {

namespace {
constexpr std::string_view kModule = "plugins::clipboard";
constexpr std::string_view kWriteFailed = "Failed to write to the clipboard: ";
constexpr std::string_view kReadFailed = "Failed to read the clipboard: ";

// Nothing touches the clipboard until decoding has succeeded, so a refused image leaves the
// earlier contents in place.
shell::Task<void> write_image(shell::App* app, std::shared_ptr<Clipboard> clipboard, std::string text,
                              shell::Responder reply) {
  auto job = [text]() -> base::Result<RgbaImage> {
    std::string_view b64 = text;
    // In "data:image/png;base64,iVBO" the comma is at index 21, so 22 characters go. Without a
    // comma, find gives npos, adding 1 wraps to 0, and nothing is removed.
    if (b64.starts_with("data:")) b64.remove_prefix(std::min(b64.size(), b64.find(',') + 1));
    auto bytes = base::base64_decode(b64);
    if (!bytes) return base::err("the image is not base64 text");
    return decode_png(*bytes);
  };
  auto image = co_await on_blocking_pool(*app, std::move(job));
  if (!image) co_return reply.reject(std::string(kWriteFailed) + image.message());
  // std::function requires a copyable callable, so the reply sits behind a shared pointer and all
  // copies refer to the same one. The pixels do likewise, which also avoids copying them.
  auto shared = std::make_shared<shell::Responder>(std::move(reply));
  auto pixels = std::make_shared<RgbaImage>(std::move(*image));
  on_main_thread(*app, [clipboard, shared, pixels] {
    auto r = clipboard->set_image(*pixels);
    if (r) shared->resolve(nullptr);
    else shared->reject(std::string(kWriteFailed) + r.message());
  });
}

// The second half of read_image. The image is shared so that copying or moving the job never
// copies pixels.
shell::Task<void> send_image(shell::App* app, std::shared_ptr<RgbaImage> image, shell::Responder reply) {
  auto job = [image]() -> base::Result<std::string> {
    auto png = encode_png(*image);
    if (!png) return png.error();
    return base::base64_encode(*png);
  };
  auto b64 = co_await on_blocking_pool(*app, std::move(job));
  if (!b64) co_return reply.reject(std::string(kReadFailed) + b64.message());
  reply.resolve(std::move(*b64));
}

// The handlers capture the shared clipboard and not the plugin, so a pending request keeps the
// clipboard alive by itself.
class ClipboardPlugin final : public shell::Plugin {
 public:
  explicit ClipboardPlugin(std::shared_ptr<Clipboard> clipboard) : clipboard_(std::move(clipboard)) {
    using shell::arg;
    auto board = clipboard_;
    // Calls the clipboard directly, so this handler has to run on the main thread.
    commands_.add_sync("write_text", arg<std::string>("text"),
                       [board](shell::CommandContext&, std::string text) -> base::Result<void> {
                         auto r = board->set_text(text);
                         if (!r) return base::err(kWriteFailed, r.message());
                         return {};
                       });
    commands_.add_deferred("read_text", [board](shell::CommandContext&, shell::Responder reply) {
      auto shared = std::make_shared<shell::Responder>(std::move(reply));
      board->request_text([shared](std::optional<std::string> text) {
        // Empty text is answered as "", and null is kept for a clipboard without text.
        shared->resolve(text ? base::Json(std::move(*text)) : base::Json(nullptr));
      });
    });
    // Taken out of the call's arguments rather than copied: screenshots run to megabytes.
    commands_.add_deferred("write_image", arg<std::string>("pngBase64"),
                           [board](shell::CommandContext& c, shell::Responder reply, std::string png) {
                             c.app->runtime().spawn(write_image(c.app, board, std::move(png), std::move(reply)));
                           });
    commands_.add_deferred("read_image", [board](shell::CommandContext& c, shell::Responder reply) {
      auto shared = std::make_shared<shell::Responder>(std::move(reply));
      // The callback may run after this handler has returned, so it captures the application
      // pointer and not the context.
      shell::App* a = c.app;
      board->request_image([a, shared](std::optional<RgbaImage> image) {
        if (!image) return shared->resolve(nullptr);
        base::log::debug(kModule, "image read", {{"width", image->width}, {"height", image->height}});
        // Moves the reply out of its shared holder, which relies on the callback running only
        // once.
        a->runtime().spawn(send_image(a, std::make_shared<RgbaImage>(std::move(*image)), std::move(*shared)));
      });
    });
  }
  std::string_view name() const override { return "clipboard"; }

 private:
  std::shared_ptr<Clipboard> clipboard_;
};

}  // namespace

std::unique_ptr<shell::Plugin> make_clipboard_plugin(std::shared_ptr<Clipboard> clipboard) {
  return std::make_unique<ClipboardPlugin>(std::move(clipboard));
}

// Text replaces any image, as a new copy does on a desktop. A configured failure returns before
// either is touched.
base::Result<void> SimulatedClipboard::set_text(const std::string& text) {
  std::lock_guard lock(mu_);
  if (!failure_.empty()) return base::Error{failure_};
  text_ = text;
  image_.reset();
  return {};
}

// The value is copied under the lock and the callback runs after its release, so a callback that
// uses this clipboard again does not deadlock on the mutex.
void SimulatedClipboard::request_text(std::function<void(std::optional<std::string>)> done) {
  std::optional<std::string> text;
  {
    std::lock_guard lock(mu_);
    text = text_;
  }
  done(std::move(text));
}

// The mirror of set_text: a stored image clears the text, and a configured failure keeps the old
// contents.
base::Result<void> SimulatedClipboard::set_image(const RgbaImage& image) {
  std::lock_guard lock(mu_);
  if (!failure_.empty()) return base::Error{failure_};
  image_ = image;
  text_.reset();
  return {};
}

void SimulatedClipboard::request_image(std::function<void(std::optional<RgbaImage>)> done) {
  std::optional<RgbaImage> image;
  {
    std::lock_guard lock(mu_);
    image = image_;
  }
  done(std::move(image));
}

// Affects later writes only; reads still answer. An empty string lets writes succeed again.
void SimulatedClipboard::fail_writes(std::string failure) {
  std::lock_guard lock(mu_);
  failure_ = std::move(failure);
}

}  // namespace plugins
