#include "sheet/clipboard_text.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <thread>

#include "core/errors.hpp"

namespace qv::sheet {
namespace {

struct DisplayCloser {
  void operator()(Display* d) const {
    if (d) XCloseDisplay(d);
  }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Errors of the owner's own connection (a requestor that vanished) are
// ignored; every other connection's go to the handler that was there before.
Display* owner_display = nullptr;
XErrorHandler previous_handler = nullptr;

int owner_errors(Display* d, XErrorEvent* e) {
  if (d == owner_display) return 0;
  return previous_handler ? previous_handler(d, e) : 0;
}

DisplayPtr open_display() {
  DisplayPtr d(XOpenDisplay(nullptr));
  if (!d) throw core::Error("cannot open display");
  return d;
}

// The process's clipboard owner: its own connection and window, and a thread
// that answers other programs' requests for the text. Xlib is only touched
// under `mutex`.
class Owner {
 public:
  static Owner& instance() {
    // Never destroyed: its serving thread runs until the process ends, and
    // must not find its connection closed under it during exit.
    static Owner* owner = new Owner();
    return *owner;
  }

  void set(const std::string& text) {
    std::lock_guard lock(mutex_);
    start_locked();
    text_ = text;
    XSetSelectionOwner(dpy_.get(), clipboard_, window_, CurrentTime);
    XFlush(dpy_.get());
  }

  Window window() {
    std::lock_guard lock(mutex_);
    return dpy_ ? window_ : None;
  }

 private:
  Owner() = default;

  void start_locked() {
    if (dpy_) return;
    dpy_ = open_display();
    clipboard_ = XInternAtom(dpy_.get(), "CLIPBOARD", False);
    utf8_ = XInternAtom(dpy_.get(), "UTF8_STRING", False);
    targets_ = XInternAtom(dpy_.get(), "TARGETS", False);
    text_atom_ = XInternAtom(dpy_.get(), "TEXT", False);
    window_ = XCreateSimpleWindow(dpy_.get(), DefaultRootWindow(dpy_.get()), 0, 0, 1, 1, 0, 0, 0);
    owner_display = dpy_.get();
    previous_handler = XSetErrorHandler(owner_errors);
    // Serves for the life of the process; a daemon of the engine.
    std::thread([this] { serve(); }).detach();
  }

  void serve() {
    int fd = ConnectionNumber(dpy_.get());
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      ::poll(&p, 1, 1000);
      std::lock_guard lock(mutex_);
      while (XPending(dpy_.get())) {
        XEvent ev;
        XNextEvent(dpy_.get(), &ev);
        if (ev.type == SelectionRequest) answer(ev.xselectionrequest);
      }
    }
  }

  void answer(const XSelectionRequestEvent& req) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = req.display;
    reply.requestor = req.requestor;
    reply.selection = req.selection;
    reply.target = req.target;
    reply.time = req.time;
    reply.property = None;
    Atom property = req.property == None ? req.target : req.property;
    if (req.target == targets_) {
      Atom offered[] = {targets_, utf8_, text_atom_, XA_STRING};
      XChangeProperty(dpy_.get(), req.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(offered), 4);
      reply.property = property;
    } else if (req.target == utf8_ || req.target == text_atom_ || req.target == XA_STRING) {
      XChangeProperty(dpy_.get(), req.requestor, property, req.target == XA_STRING ? XA_STRING : utf8_, 8,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(text_.data()),
                      static_cast<int>(text_.size()));
      reply.property = property;
    }
    XSendEvent(dpy_.get(), req.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(dpy_.get());
    XSync(dpy_.get(), False);
  }

  std::mutex mutex_;
  DisplayPtr dpy_;
  Window window_ = None;
  Atom clipboard_ = None, utf8_ = None, targets_ = None, text_atom_ = None;
  std::string text_;
};

// One attempt to read the clipboard as a program of the desktop does.
bool read_once(Window ours, std::string& text, std::string& failure) {
  DisplayPtr dpy = open_display();
  Display* d = dpy.get();
  Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom property = XInternAtom(d, "QV_SHEET_CLIPBOARD", False);
  if (ours == None || XGetSelectionOwner(d, clipboard) != ours) {
    failure = "the clipboard no longer holds the copied cells";
    return false;
  }
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XConvertSelection(d, clipboard, utf8, property, w, CurrentTime);
  XFlush(d);
  core::Deadline deadline(1.0);
  while (!deadline.expired()) {
    XEvent ev;
    if (XCheckTypedWindowEvent(d, w, SelectionNotify, &ev)) {
      if (ev.xselection.property == None) {
        failure = "the clipboard holds no text";
        return false;
      }
      Atom type;
      int format;
      unsigned long items, left;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(d, w, property, 0, 0x7fffffff, True, AnyPropertyType, &type, &format, &items, &left,
                             &data) != Success) {
        failure = "the clipboard's text could not be read";
        return false;
      }
      text.assign(reinterpret_cast<char*>(data), items);
      if (data) XFree(data);
      return true;
    }
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    ::poll(&p, 1, 20);
  }
  failure = "the clipboard's owner did not answer";
  return false;
}

}  // namespace

void clipboard_copy(const std::string& text) { Owner::instance().set(text); }

std::string clipboard_read_copy(const core::InterruptCheck& check) {
  core::interruptible_sleep(0.5, check);
  Window ours = Owner::instance().window();
  std::string failure;
  for (int failures = 0;;) {
    std::string text;
    if (read_once(ours, text, failure)) return text;
    if (++failures > 200) throw core::Error(failure);
    core::interruptible_sleep(0.1, check);
  }
}

}  // namespace qv::sheet
