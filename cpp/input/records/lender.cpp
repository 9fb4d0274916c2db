#include "input/records/lender.hpp"

#include <X11/Xatom.h>

#include <random>

#include "desktop/x11/display.hpp"
#include "desktop/x11/listed_windows.hpp"
#include "desktop/x11/properties.hpp"

// The connection's resource-id mask, which only Xlib's own header names.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace qv::input {

namespace {

Atom token_atom(Display* dpy) { return desktop::x11::atom(dpy, "QV_KEY_LENDER"); }

std::uint64_t fresh_token() {
  std::random_device random;
  std::uint64_t token = 0;
  while (token == 0) token = (std::uint64_t{random()} << 32) | random();
  return token;
}

Window marked_window(Display* dpy, std::uint64_t token) {
  // Never mapped: the window manager leaves it alone.
  XSetWindowAttributes attrs{};
  attrs.override_redirect = True;
  const Window w = XCreateWindow(dpy, DefaultRootWindow(dpy), -1, -1, 1, 1, 0, CopyFromParent,
                                 InputOnly, CopyFromParent, CWOverrideRedirect, &attrs);
  const long mark[2] = {static_cast<long>(token >> 32), static_cast<long>(token & 0xFFFFFFFFu)};
  XChangeProperty(dpy, w, token_atom(dpy), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(mark), 2);
  return w;
}

}  // namespace

void put_holder(std::vector<long>& items, const Holder& h) {
  items.push_back(static_cast<long>(h.window));
  items.push_back(static_cast<long>(h.token >> 32));
  items.push_back(static_cast<long>(h.token & 0xFFFFFFFFu));
}

Holder holder_at(const std::vector<unsigned long>& items, size_t at) {
  return {static_cast<Window>(items[at]),
          (std::uint64_t{items[at + 1] & 0xFFFFFFFFu} << 32) | (items[at + 2] & 0xFFFFFFFFu)};
}

bool holder_shaped(Display* dpy, const Holder& h) {
  // Every client's ids carry its own bits above the mask; the server's own
  // resources (the root windows) and 0 have none.
  return h.token != 0 && (h.window & ~dpy->resource_mask) != 0 && h.window <= 0x1FFFFFFFu;
}

Lender::Lender(Display* dpy) : token_(fresh_token()) { window_ = marked_window(dpy, token_); }

Lender::~Lender() {
  try {
    desktop::x11::DisplayLock lock;
    XDestroyWindow(lock.display(), window_);
    XFlush(lock.display());
  } catch (...) {
    // The connection has gone, and the window with it.
  }
}

namespace {

// Whether `mark`, as read of a holder's window, is its token. A window that
// has gone reads as one without the property. Any client can write the
// mark: an item more than ours tells a longer one.
bool marked_with(const std::vector<unsigned long>& mark, std::uint64_t token) {
  return mark.size() == 2 && (mark[0] & 0xFFFFFFFFu) == (token >> 32) &&
         (mark[1] & 0xFFFFFFFFu) == (token & 0xFFFFFFFFu);
}

}  // namespace

bool Lender::alive(Display* dpy, Window window, std::uint64_t token) {
  if (!holder_shaped(dpy, {window, token})) return false;
  return marked_with(desktop::x11::long_property(dpy, window, token_atom(dpy), XA_CARDINAL, 3), token);
}

std::vector<bool> Lender::alive(Display* dpy, const std::vector<Holder>& holders) {
  std::vector<Window> shaped;
  for (const Holder& h : holders) shaped.push_back(holder_shaped(dpy, h) ? h.window : 0);
  const auto marks = desktop::x11::long_properties(dpy, shaped, token_atom(dpy), XA_CARDINAL, 3);
  std::vector<bool> out;
  out.reserve(holders.size());
  for (size_t i = 0; i < holders.size(); ++i) out.push_back(shaped[i] != 0 && marked_with(marks[i], holders[i].token));
  return out;
}

Holder Lender::lasting(Display* dpy) {
  const std::uint64_t token = fresh_token();
  return {marked_window(dpy, token), token};
}

}  // namespace qv::input
