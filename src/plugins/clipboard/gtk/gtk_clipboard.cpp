// The CLIPBOARD selection through GTK. Main thread only (GTK's rule); requests answer from the
// main loop once the owner of the selection has replied.
#include <plugins/clipboard.h>

#include <gtk/gtk.h>

#include <cstring>

namespace plugins {

namespace {

// GTK owns the returned object and hands out the same one each time, so callers must not unref it.
GtkClipboard* clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

// Whatever pixel layout the owner offered (RGB, RGBA, padded rows), as tight RGBA.
RgbaImage to_rgba(GdkPixbuf* pixbuf) {
  RgbaImage out;
  out.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf));
  out.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf));
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  // Rows may be padded: 5 RGB pixels take 15 bytes, yet the stride can be 16. Source rows
  // therefore advance by the stride and output rows by width * 4, here 20.
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
  // Widened before multiplying, since the byte count of a large image can exceed 32 bits.
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  for (std::uint32_t y = 0; y < out.height; ++y) {
    const guchar* row = src + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
    std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * out.width * 4;
    if (channels == 4) {
      // Four channels are already in RGBA order, so the row is copied whole, leaving out its
      // padding.
      std::memcpy(dst, row, static_cast<std::size_t>(out.width) * 4);
      continue;
    }
    // Only three-channel images get here, as request_image refuses fewer. They carry no alpha, so
    // each pixel is made opaque.
    for (std::uint32_t x = 0; x < out.width; ++x) {
      dst[x * 4 + 0] = row[x * channels + 0];
      dst[x * 4 + 1] = row[x * channels + 1];
      dst[x * 4 + 2] = row[x * channels + 2];
      dst[x * 4 + 3] = 0xff;
    }
  }
  return out;
}

// GTK's requests carry only a raw pointer, so each callback is put on the heap and taken back by a
// unique_ptr in the C callback, which frees it after its single run.
class SelectionClipboard final : public Clipboard {
 public:
  base::Result<void> set_text(const std::string& text) override {
    // GTK copies the text, so the caller's string need not outlive the call.
    gtk_clipboard_set_text(clipboard(), text.data(), static_cast<gint>(text.size()));
    // A clipboard manager may keep the text once the program has ended.
    gtk_clipboard_set_can_store(clipboard(), nullptr, 0);
    return {};
  }

  void request_text(std::function<void(std::optional<std::string>)> done) override {
    auto* owned = new std::function<void(std::optional<std::string>)>(std::move(done));
    gtk_clipboard_request_text(
        clipboard(),
        [](GtkClipboard*, const gchar* text, gpointer data) {
          std::unique_ptr<std::function<void(std::optional<std::string>)>> cb(
              static_cast<std::function<void(std::optional<std::string>)>*>(data));
          (*cb)(text ? std::optional<std::string>(text) : std::nullopt);
        },
        owned);
  }

  base::Result<void> set_image(const RgbaImage& image) override {
    // The pixbuf reads these bytes in place and may outlive the caller's image, so it gets its own
    // copy.
    auto* copy = new std::vector<std::uint8_t>(image.pixels);
    // The vector is passed a second time as the free function's argument, because deleting it
    // takes the vector itself and not its data pointer.
    GBytes* bytes = g_bytes_new_with_free_func(
        copy->data(), copy->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, copy);
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                                  static_cast<int>(image.height), static_cast<int>(image.width) * 4);
    // The pixbuf holds its own reference. Dropping ours before the check also frees the copy when
    // no pixbuf was made.
    g_bytes_unref(bytes);
    if (!pixbuf) return base::err("the image could not be prepared");
    gtk_clipboard_set_image(clipboard(), pixbuf);
    gtk_clipboard_set_can_store(clipboard(), nullptr, 0);
    // The clipboard keeps a reference of its own, so this gives up only ours.
    g_object_unref(pixbuf);
    return {};
  }

  void request_image(std::function<void(std::optional<RgbaImage>)> done) override {
    auto* owned = new std::function<void(std::optional<RgbaImage>)>(std::move(done));
    gtk_clipboard_request_image(
        clipboard(),
        [](GtkClipboard*, GdkPixbuf* pixbuf, gpointer data) {
          std::unique_ptr<std::function<void(std::optional<RgbaImage>)>> cb(
              static_cast<std::function<void(std::optional<RgbaImage>)>*>(data));
          // to_rgba reads one byte per sample and at least three samples per pixel. Any other
          // layout is answered as if there were no image.
          if (!pixbuf || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || gdk_pixbuf_get_n_channels(pixbuf) < 3)
            return (*cb)(std::nullopt);
          (*cb)(to_rgba(pixbuf));
        },
        owned);
  }
};

}  // namespace

std::shared_ptr<Clipboard> make_gtk_clipboard() { return std::make_shared<SelectionClipboard>(); }

}  // namespace plugins
