#include "desktop/x11/drawable_pixels.hpp"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "core/errors.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/display_reach.hpp"

namespace qv::desktop::x11 {
namespace {

struct ImageDeleter {
  void operator()(XImage* im) const {
    if (im) XDestroyImage(im);
  }
};
using ImagePtr = std::unique_ptr<XImage, ImageDeleter>;

// One System V segment: removed once both sides are attached (it then lives
// until the last detach, so a crash leaks nothing), detached on leaving.
class ShmSegment {
 public:
  explicit ShmSegment(std::size_t size) {
    id_ = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id_ < 0) return;
    void* addr = shmat(id_, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
      remove();
      return;
    }
    addr_ = static_cast<char*>(addr);
  }
  ~ShmSegment() {
    if (addr_) shmdt(addr_);
    remove();
  }
  ShmSegment(const ShmSegment&) = delete;
  ShmSegment& operator=(const ShmSegment&) = delete;

  bool ok() const { return addr_ != nullptr; }
  int id() const { return id_; }
  char* addr() const { return addr_; }
  void remove() {
    if (id_ >= 0) shmctl(id_, IPC_RMID, nullptr);
    id_ = -1;
  }

 private:
  int id_ = -1;
  char* addr_ = nullptr;
};

// The segment that grabs go through, kept for the session (guarded by the
// display lock) and replaced by a larger one when a grab needs more: a new
// segment per grab costs a round trip to attach it and the page faults of
// filling it. At exit only our side is let go; the server drops its
// attachment when the connection closes.
class SharedBuffer {
 public:
  // An attached segment of at least `size` bytes, or none.
  XShmSegmentInfo* reserve(Display* dpy, std::size_t size) {
    if (segment_ && size_ >= size) return &info_;
    release(dpy);
    auto segment = std::make_unique<ShmSegment>(size);
    if (!segment->ok()) return nullptr;
    info_ = XShmSegmentInfo{};
    info_.shmid = segment->id();
    info_.shmaddr = segment->addr();
    info_.readOnly = False;
    ErrorTrap trap(dpy);
    if (!XShmAttach(dpy, &info_) || trap.failed()) return nullptr;
    segment->remove();
    segment_ = std::move(segment);
    size_ = size;
    return &info_;
  }

 private:
  void release(Display* dpy) {
    if (!segment_) return;
    XShmDetach(dpy, &info_);
    XSync(dpy, False);
    segment_.reset();
    size_ = 0;
  }

  std::unique_ptr<ShmSegment> segment_;
  XShmSegmentInfo info_{};
  std::size_t size_ = 0;
};

SharedBuffer shared_buffer;

// Images of a pixmap, and shared images of a visual other than the
// screen's default, can come without colour masks: they are the visual's.
void fill_masks(XImage& image, const Visual* visual) {
  if (!image.red_mask && !image.green_mask && !image.blue_mask) {
    image.red_mask = visual->red_mask;
    image.green_mask = visual->green_mask;
    image.blue_mask = visual->blue_mask;
  }
}

// Whether shared memory still looks usable; guarded by the display lock. A
// remote server or a refused segment turns it off for the rest of the run.
bool shm_usable = true;

std::optional<core::Picture> grab_with_shm(Display* dpy, Drawable drawable, const Rect& area,
                                           Visual* visual, int depth) {
  if (!shm_usable) return std::nullopt;
  if (!XShmQueryExtension(dpy)) {
    shm_usable = false;
    return std::nullopt;
  }
  XShmSegmentInfo layout{};
  // The image's data is the shared segment, which the image must not free.
  auto release = [](XImage* im) {
    if (im) {
      im->data = nullptr;
      XDestroyImage(im);
    }
  };
  std::unique_ptr<XImage, decltype(release)> image(
      XShmCreateImage(dpy, visual, depth, ZPixmap, nullptr, &layout, area.width, area.height),
      release);
  if (!image) {
    shm_usable = false;
    return std::nullopt;
  }
  XShmSegmentInfo* info =
      shared_buffer.reserve(dpy, static_cast<std::size_t>(image->bytes_per_line) * image->height);
  if (!info) {
    shm_usable = false;
    return std::nullopt;
  }
  image->data = info->shmaddr;
  image->obdata = reinterpret_cast<char*>(info);
  ErrorTrap trap(dpy);
  if (!XShmGetImage(dpy, drawable, image.get(), area.left, area.top, AllPlanes) ||
      trap.failed()) {
    return std::nullopt;
  }
  fill_masks(*image, visual);
  return ximage_to_bgr(*image);
}

bool is_root(Display* dpy, Drawable drawable) {
  for (int s = 0; s < ScreenCount(dpy); ++s) {
    if (RootWindow(dpy, s) == drawable) return true;
  }
  return false;
}

int shift_of(unsigned long mask) { return mask ? std::countr_zero(mask) : 0; }
int bits_of(unsigned long mask) { return std::popcount(mask); }

std::uint8_t channel(unsigned long pixel, unsigned long mask, int shift, int bits) {
  const unsigned long v = (pixel & mask) >> shift;
  if (bits == 8) return static_cast<std::uint8_t>(v);
  if (bits > 8) return static_cast<std::uint8_t>(v >> (bits - 8));
  const unsigned long max = (1UL << bits) - 1;
  return static_cast<std::uint8_t>(max ? (v * 255 + max / 2) / max : 0);
}

}  // namespace

core::Picture ximage_to_bgr(const XImage& im) {
  if (im.format != ZPixmap || !im.red_mask || !im.green_mask || !im.blue_mask) {
    throw core::Unsupported("the screen's visual is not true colour");
  }
  const int bpp = im.bits_per_pixel;
  if (bpp != 16 && bpp != 24 && bpp != 32) {
    throw core::Unsupported("unsupported screen pixel format");
  }
  core::Picture out;
  out.width = im.width;
  out.height = im.height;
  out.pixels.resize(static_cast<std::size_t>(im.width) * im.height * 3);
  const int bytes = bpp / 8;
  const auto* src = reinterpret_cast<const std::uint8_t*>(im.data);
  std::uint8_t* dst = out.pixels.data();

  if (bpp == 32 && im.byte_order == LSBFirst && im.red_mask == 0xff0000 &&
      im.green_mask == 0xff00 && im.blue_mask == 0xff) {
    // The usual 24-bit depth: each pixel is B, G, R, pad in memory.
    // Four bytes are copied per pixel, the fourth landing where the next
    // pixel goes; the last pixel of the image copies three.
    for (int y = 0; y < im.height; ++y) {
      const std::uint8_t* row = src + static_cast<std::size_t>(y) * im.bytes_per_line;
      const bool last_row = y + 1 == im.height;
      const int whole = last_row ? im.width - 1 : im.width;
      for (int x = 0; x < whole; ++x, dst += 3) std::memcpy(dst, row + x * 4, 4);
      if (last_row) {
        std::memcpy(dst, row + (im.width - 1) * 4, 3);
        dst += 3;
      }
    }
    return out;
  }

  const int rs = shift_of(im.red_mask), gs = shift_of(im.green_mask), bs = shift_of(im.blue_mask);
  const int rb = bits_of(im.red_mask), gb = bits_of(im.green_mask), bb = bits_of(im.blue_mask);
  for (int y = 0; y < im.height; ++y) {
    const std::uint8_t* row = src + static_cast<std::size_t>(y) * im.bytes_per_line;
    for (int x = 0; x < im.width; ++x, dst += 3) {
      const std::uint8_t* p = row + x * bytes;
      unsigned long pixel = 0;
      for (int i = 0; i < bytes; ++i) {
        const int byte = im.byte_order == LSBFirst ? i : bytes - 1 - i;
        pixel |= static_cast<unsigned long>(p[byte]) << (8 * i);
      }
      dst[0] = channel(pixel, im.blue_mask, bs, bb);
      dst[1] = channel(pixel, im.green_mask, gs, gb);
      dst[2] = channel(pixel, im.red_mask, rs, rb);
    }
  }
  return out;
}

core::Picture drawable_pixels(Display* dpy, Drawable drawable, const Rect& area, Visual* visual, int depth) {
  if (is_root(dpy, drawable)) require_screen_pixels(dpy);
  if (!visual) {
    visual = DefaultVisual(dpy, DefaultScreen(dpy));
    depth = DefaultDepth(dpy, DefaultScreen(dpy));
  }
  if (auto shm = grab_with_shm(dpy, drawable, area, visual, depth)) return std::move(*shm);
  ErrorTrap trap(dpy);
  ImagePtr image(XGetImage(dpy, drawable, area.left, area.top, static_cast<unsigned>(area.width),
                           static_cast<unsigned>(area.height), AllPlanes, ZPixmap));
  if (!image || trap.failed()) throw core::Error("cannot read the screen's pixels");
  fill_masks(*image, visual);
  return ximage_to_bgr(*image);
}

}  // namespace qv::desktop::x11
