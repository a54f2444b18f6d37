#include <plugins/clipboard.h>

#include <base/base64.h>
#include <base/log.h>
#include <plugins/blocking.h>
#include <shell/app.h>
#include <tavelin/command/table.h>

namespace plugins {

namespace {
constexpr std::string_view kModule = "plugins::clipboard";
constexpr std::string_view kWriteFailed = "Failed to write to the clipboard: ";
constexpr std::string_view kReadFailed = "Failed to read the clipboard: ";

shell::Task<void> write_image(shell::App* app, std::shared_ptr<Clipboard> clipboard, std::string text,
                              shell::Invocation inv) {
  auto job = [text]() -> base::Result<RgbaImage> {
    std::string_view b64 = text;
    if (b64.starts_with("data:")) b64.remove_prefix(std::min(b64.size(), b64.find(',') + 1));
    auto bytes = base::base64_decode(b64);
    if (!bytes) return base::err("the image is not base64 text");
    return decode_png(*bytes);
  };
  auto image = co_await on_blocking_pool(*app, std::move(job));
  if (!image) co_return inv.reply.reject(std::string(kWriteFailed) + image.message());
  auto shared = std::make_shared<shell::Invocation>(std::move(inv));
  auto pixels = std::make_shared<RgbaImage>(std::move(*image));
  on_main_thread(*app, [clipboard, shared, pixels] {
    auto r = clipboard->set_image(*pixels);
    if (r) shared->reply.resolve(nullptr);
    else shared->reply.reject(std::string(kWriteFailed) + r.message());
  });
}

shell::Task<void> send_image(shell::App* app, std::shared_ptr<RgbaImage> image, shell::Invocation inv) {
  auto job = [image]() -> base::Result<std::string> {
    auto png = encode_png(*image);
    if (!png) return png.error();
    return base::base64_encode(*png);
  };
  auto b64 = co_await on_blocking_pool(*app, std::move(job));
  if (!b64) co_return inv.reply.reject(std::string(kReadFailed) + b64.message());
  inv.reply.resolve(std::move(*b64));
}

class ClipboardPlugin final : public shell::Plugin {
 public:
  explicit ClipboardPlugin(std::shared_ptr<Clipboard> clipboard) : clipboard_(std::move(clipboard)) {}
  std::string_view name() const override { return "clipboard"; }

  void handle(shell::App& app, std::string_view command, shell::Invocation inv) override {
    if (command == "write_text") {
      auto text = tavelin::read_arg<std::string>(inv.args(), inv.command, "text");
      if (!text) return inv.reply.reject(text.message());
      auto r = clipboard_->set_text(*text);
      if (!r) return inv.reply.reject(std::string(kWriteFailed) + r.message());
      return inv.reply.resolve(nullptr);
    }
    if (command == "read_text") {
      auto shared = std::make_shared<shell::Invocation>(std::move(inv));
      clipboard_->request_text([shared](std::optional<std::string> text) {
        shared->reply.resolve(text ? base::Json(std::move(*text)) : base::Json(nullptr));
      });
      return;
    }
    if (command == "write_image") {
      // Taken out of the call's arguments rather than copied: screenshots run to megabytes.
      auto png = tavelin::read_args(inv, inv.command, tavelin::arg<std::string>("pngBase64"));
      if (!png) return inv.reply.reject(png.message());
      app.runtime().spawn(write_image(&app, clipboard_, std::move(std::get<0>(*png)), std::move(inv)));
      return;
    }
    if (command == "read_image") {
      auto shared = std::make_shared<shell::Invocation>(std::move(inv));
      shell::App* a = &app;
      clipboard_->request_image([a, shared](std::optional<RgbaImage> image) {
        if (!image) return shared->reply.resolve(nullptr);
        base::log::debug(kModule, "image read", {{"width", image->width}, {"height", image->height}});
        a->runtime().spawn(send_image(a, std::make_shared<RgbaImage>(std::move(*image)), std::move(*shared)));
      });
      return;
    }
    inv.reply.reject("Command plugin:clipboard|" + std::string(command) + " not found");
  }

 private:
  std::shared_ptr<Clipboard> clipboard_;
};

}  // namespace

std::unique_ptr<shell::Plugin> make_clipboard_plugin(std::shared_ptr<Clipboard> clipboard) {
  return std::make_unique<ClipboardPlugin>(std::move(clipboard));
}

base::Result<void> SimulatedClipboard::set_text(const std::string& text) {
  std::lock_guard lock(mu_);
  if (!failure_.empty()) return base::Error{failure_};
  text_ = text;
  image_.reset();
  return {};
}

void SimulatedClipboard::request_text(std::function<void(std::optional<std::string>)> done) {
  std::optional<std::string> text;
  {
    std::lock_guard lock(mu_);
    text = text_;
  }
  done(std::move(text));
}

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

void SimulatedClipboard::fail_writes(std::string failure) {
  std::lock_guard lock(mu_);
  failure_ = std::move(failure);
}

}  // namespace plugins
