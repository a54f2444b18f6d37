// Screen grabs of the X11 root window through MIT-SHM.
#include <capture/x11_screen_grabber.h>

#include <base/log.h>
#include <window/x11_display.h>
#include <window_x11/x11_support.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>

namespace tavelin::capture {
namespace {

// Reads the root window through one X connection and one reusable shared-memory segment, falling
// back to XGetImage when sharing fails. mu_ makes grabs take turns, since they share both.
class X11ScreenGrabber final : public ScreenGrabber {
 public:
  // Does not fail itself: when there is no usable session or display, dpy_ stays null and each
  // grab returns the stored reason_.
  X11ScreenGrabber() {
    reason_ = window::x11_session_problem();
    if (!reason_.empty()) {
      reason_ = "screen capture is unavailable: " + reason_;
      return;
    }
    auto d = x11::open_display();
    if (!d) {
      reason_ = "screen capture is unavailable: " + d.message();
      return;
    }
    dpy_ = std::move(d).value();
    // Tells just that the extension exists; attaching can still fail, and ensure_segment then
    // switches shm_ off.
    shm_ = XShmQueryExtension(dpy_.get());
  }

  // Runs before the members are destroyed, so the connection is still open for the detach.
  ~X11ScreenGrabber() override { release_segment(); }

  base::Result<Image> grab(const shell::Rect& want) override {
    std::lock_guard lock(mu_);
    if (!dpy_) return base::Error{reason_};
    ::Display* d = dpy_.get();
    const int screen = DefaultScreen(d);
    const Window root = RootWindow(d, screen);
    // Only the part of the rectangle that lies on the root window can be read.
    int x0 = std::max(want.x, 0), y0 = std::max(want.y, 0);
    // Summed in long, so that x plus width does not overflow int on 64-bit Linux. With x = -100
    // and width 500, x0 is 0 and x1 is 400: the image is 400 wide, smaller than asked.
    int x1 = std::min<long>(long(want.x) + want.width, DisplayWidth(d, screen));
    int y1 = std::min<long>(long(want.y) + want.height, DisplayHeight(d, screen));
    if (x1 <= x0 || y1 <= y0) return base::err("the rectangle lies outside the screen");
    const unsigned w = unsigned(x1 - x0), h = unsigned(y1 - y0);

    XImage* img = nullptr;
    bool shared = false;
    // Four bytes per pixel match the 32-bit format convert accepts; 1920 by 1080 needs 8,294,400
    // bytes.
    if (shm_ && ensure_segment(std::size_t{w} * h * 4)) {
      img = XShmCreateImage(d, DefaultVisual(d, screen), unsigned(DefaultDepth(d, screen)), ZPixmap, seg_.shmaddr,
                            &seg_, w, h);
      // Xlib picks the row length itself, so the real size is checked before the server writes
      // into the segment.
      if (img && std::size_t(img->bytes_per_line) * h <= seg_size_) {
        x11::ErrorTrap trap(d);
        Bool ok = XShmGetImage(d, root, img, x0, y0, AllPlanes);
        if (ok && trap.sync() == 0) {
          shared = true;
        } else {
          // The pixels live in seg_, which stays attached for later grabs. This failure leaves
          // shm_ on, so the next grab tries sharing again.
          img->data = nullptr;
          XDestroyImage(img);
          img = nullptr;
        }
      } else if (img) {
        img->data = nullptr;
        XDestroyImage(img);
        img = nullptr;
      }
    }
    // Reached without shared memory or after a failed shared grab; here the image owns its pixels
    // and XDestroyImage frees them.
    if (!img) {
      x11::ErrorTrap trap(d);
      img = XGetImage(d, root, x0, y0, w, h, AllPlanes, ZPixmap);
      if (trap.sync() != 0 || !img) {
        if (img) XDestroyImage(img);
        return base::err("cannot read the screen: ", trap.text().empty() ? "no image" : trap.text());
      }
    }

    auto out = convert(img, w, h);
    if (shared) img->data = nullptr;  // the segment is ours, not Xlib's to free
    XDestroyImage(img);
    return out;
  }

 private:
  // Position of the mask's lowest set bit: 0xFF00 gives 8. A zero mask gives 0, because
  // countr_zero would return the full bit width, which is no valid shift.
  static int shift_of(unsigned long mask) { return mask ? std::countr_zero(mask) : 0; }

  // Copies the pixels into an RGBA image of its own, so the XImage and the segment can be reused
  // or freed afterwards.
  base::Result<Image> convert(XImage* img, unsigned w, unsigned h) {
    if (img->bits_per_pixel != 32)
      return base::err("unsupported screen format: ", std::to_string(img->bits_per_pixel), " bits per pixel");
    Image out;
    out.width = w;
    out.height = h;
    out.rgba.resize(std::size_t{w} * h * 4);
    const int rs = shift_of(img->red_mask), gs = shift_of(img->green_mask), bs = shift_of(img->blue_mask);
    const bool bgrx = img->byte_order == LSBFirst && img->red_mask == 0xFF0000 && img->green_mask == 0xFF00 &&
                      img->blue_mask == 0xFF;
    std::uint8_t* dst = out.rgba.data();
    for (unsigned y = 0; y < h; ++y) {
      // Rows are found by bytes_per_line, which may include padding beyond w * 4.
      const auto* row = reinterpret_cast<const std::uint8_t*>(img->data) + std::size_t(y) * img->bytes_per_line;
      if (bgrx) {
        // Whole pixels at a time: B G R X in memory becomes R G B A.
        for (unsigned x = 0; x < w; ++x, row += 4, dst += 4) {
          std::uint32_t p;
          std::memcpy(&p, row, 4);
          // On a little-endian machine the bytes 10 20 30 00 (hex) load as 0x00302010. Red moves
          // down, green stays, blue moves up and alpha is set, giving 0xFF102030, stored as 30 20
          // 10 FF.
          p = ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16) | 0xFF000000u;
          std::memcpy(dst, &p, 4);
        }
      } else {
        for (unsigned x = 0; x < w; ++x, dst += 4) {
          // XGetPixel takes care of the image's byte order, so the masks apply directly.
          unsigned long p = XGetPixel(img, int(x), int(y));
          dst[0] = std::uint8_t((p & img->red_mask) >> rs);
          dst[1] = std::uint8_t((p & img->green_mask) >> gs);
          dst[2] = std::uint8_t((p & img->blue_mask) >> bs);
          dst[3] = 255;
        }
      }
    }
    return out;
  }

  // Keeps a segment that is large enough, so grabs of smaller areas reuse it; a larger one
  // replaces it. On false, seg_ is empty and the caller uses XGetImage.
  bool ensure_segment(std::size_t bytes) {
    if (seg_size_ >= bytes && seg_.shmaddr) return true;
    release_segment();
    int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return disable_shm("shmget failed");
    void* addr = shmat(id, nullptr, 0);
    // shmat reports failure as -1, not as null.
    if (addr == reinterpret_cast<void*>(-1)) {
      shmctl(id, IPC_RMID, nullptr);
      return disable_shm("shmat failed");
    }
    seg_ = {};
    seg_.shmid = id;
    seg_.shmaddr = static_cast<char*>(addr);
    seg_.readOnly = False;
    x11::ErrorTrap trap(dpy_.get());
    Bool ok = XShmAttach(dpy_.get(), &seg_);
    // Waits for the server's answer, so that it has attached before the id is marked for removal.
    int code = trap.sync();
    shmctl(id, IPC_RMID, nullptr);  // freed once both sides detach
    if (!ok || code != 0) {
      shmdt(seg_.shmaddr);
      // Emptied so that release_segment does not detach what the server never attached.
      seg_ = {};
      return disable_shm("the X server cannot attach the segment");
    }
    seg_size_ = bytes;
    return true;
  }

  // Lasts for the life of this object, as nothing sets shm_ again. Returns false so that
  // ensure_segment can pass it straight on.
  bool disable_shm(const char* why) {
    base::log::info("tavelin::capture", "shared-memory grabs off, using XGetImage", {{"reason", why}});
    shm_ = false;
    return false;
  }

  void release_segment() {
    if (!seg_.shmaddr) return;
    if (dpy_) {
      XShmDetach(dpy_.get(), &seg_);
      // Makes the server handle the detach before the memory is unmapped here.
      XSync(dpy_.get(), False);
    }
    shmdt(seg_.shmaddr);
    seg_ = {};
    seg_size_ = 0;
  }

  std::mutex mu_;
  std::string reason_;
  x11::DisplayPtr dpy_;
  bool shm_ = false;
  XShmSegmentInfo seg_{};
  // Size requested for the attached segment, 0 while there is none; set only after the server has
  // attached.
  std::size_t seg_size_ = 0;
};

}  // namespace

std::shared_ptr<ScreenGrabber> make_x11_screen_grabber() { return std::make_shared<X11ScreenGrabber>(); }

}  // namespace tavelin::capture
