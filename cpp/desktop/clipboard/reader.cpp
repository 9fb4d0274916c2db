/*
 * Turns one request to the clipboard's owner into a block of bytes and a type name. The free
 * functions each build a Reader, whose constructor prepares the atoms and the hidden window that
 * the exchange needs. Its read method sends the request, waits through wait_for for the events its
 * two predicates pick out, and takes the data with take_property. The target listing is an
 * ordinary read whose bytes are then decoded as atoms.
 */
#include "desktop/clipboard/reader.hpp"

#include <X11/Xatom.h>
#include <poll.h>

#include "core/errors.hpp"
#include "desktop/clipboard/connection.hpp"
#include "desktop/x11/properties.hpp"

namespace qv::desktop::clipboard {
namespace {

class Reader {
 public:
  Reader() {
    Display* d = conn_.get();
    clipboard_ = XInternAtom(d, "CLIPBOARD", False);
    property_ = XInternAtom(d, "QV_CLIPBOARD_READ", False);
    incr_ = XInternAtom(d, "INCR", False);
    window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    // Must be selected before any request: without it no PropertyNotify arrives, and an INCR
    // transfer would time out waiting for its pieces.
    XSelectInput(d, window_, PropertyChangeMask);
  }

  Display* display() const { return conn_.get(); }

  Window owner() { return XGetSelectionOwner(conn_.get(), clipboard_); }

  std::optional<Selection> read(const std::string& target, double timeout, const core::InterruptCheck& check) {
    Display* d = conn_.get();
    if (owner() == None) return std::nullopt;
    XConvertSelection(d, clipboard_, XInternAtom(d, target.c_str(), False), property_, window_, CurrentTime);
    XFlush(d);
    XEvent ev;
    if (!wait_for(&Reader::is_answer, ev, timeout, check)) throw core::Error("the clipboard's owner did not answer");
    // The owner refuses a target by answering with no property, which differs from not answering
    // at all.
    if (ev.xselection.property == None) return std::nullopt;
    // The owner's earlier changes of the property came before its answer;
    // only the changes after it tell of INCR pieces.
    while (XCheckIfEvent(d, &ev, &Reader::is_new_piece, reinterpret_cast<XPointer>(this))) {
    }
    Atom type = None;
    Selection out;
    // This read also deletes the property. An INCR owner writes its first piece only after that
    // deletion, so the loop above cannot have discarded it.
    out.bytes = take_property(type);
    if (type != incr_) {
      out.type = atom_name(type);
      return out;
    }
    // In an INCR answer these first bytes are a size estimate, not content.
    out.bytes.clear();
    for (;;) {
      if (!wait_for(&Reader::is_new_piece, ev, timeout, check))
        throw core::Error("the clipboard's owner stopped in the middle of a transfer");
      std::string piece = take_property(type);
      // A zero-length piece marks the end of the transfer. Leaving before the type is assigned
      // keeps the type of the last piece that held data.
      if (piece.empty()) break;
      out.type = atom_name(type);
      out.bytes += piece;
    }
    return out;
  }

  std::string atom_name(Atom a) {
    if (a == None) return {};
    desktop::x11::XPtr<char> name(XGetAtomName(conn_.get(), a));
    return name ? std::string(name.get()) : std::string();
  }

 private:
  using Predicate = Bool (*)(Display*, XEvent*, XPointer);

  static Bool is_answer(Display*, XEvent* ev, XPointer self) {
    const auto* r = reinterpret_cast<const Reader*>(self);
    return ev->type == SelectionNotify && ev->xselection.requestor == r->window_ &&
           ev->xselection.selection == r->clipboard_;
  }

  static Bool is_new_piece(Display*, XEvent* ev, XPointer self) {
    const auto* r = reinterpret_cast<const Reader*>(self);
    // Deleting the property raises PropertyNotify too, with the state PropertyDelete; without the
    // state test our own deletions would pass for pieces.
    return ev->type == PropertyNotify && ev->xproperty.window == r->window_ && ev->xproperty.atom == r->property_ &&
           ev->xproperty.state == PropertyNewValue;
  }

  bool wait_for(Predicate predicate, XEvent& ev, double timeout, const core::InterruptCheck& check) {
    Display* d = conn_.get();
    core::Deadline deadline(timeout);
    for (;;) {
      // The queue is checked before the deadline, so an event already there is taken even when no
      // time is left. The short poll below bounds how long an interrupt check waits.
      if (XCheckIfEvent(d, &ev, predicate, reinterpret_cast<XPointer>(this))) return true;
      if (deadline.expired()) return false;
      if (check) check();
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      ::poll(&p, 1, 20);
    }
  }

  // The property's whole value, deleted as it is read (which, in an INCR
  // transfer, asks the owner for the next piece).
  std::string take_property(Atom& type) {
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(conn_.get(), window_, property_, 0, 0x1FFFFFFF, True, AnyPropertyType, &type, &format,
                           &items, &left, &raw) != Success)
      throw core::Error("the clipboard's content could not be read");
    desktop::x11::XPtr<unsigned char> data(raw);
    std::string out;
    if (format == 32) {
      // Xlib hands 32-bit items over as longs.
      const auto* values = reinterpret_cast<const unsigned long*>(raw);
      // Lowest byte first whatever the machine's order: 0x00000123 becomes 23 01 00 00.
      for (unsigned long i = 0; i < items; ++i)
        for (int b = 0; b < 4; ++b) out.push_back(static_cast<char>((values[i] >> (8 * b)) & 0xFF));
    } else if (raw) {
      out.assign(reinterpret_cast<const char*>(raw), items * (format / 8));
    }
    return out;
  }

  Connection conn_;
  Window window_ = None;
  Atom clipboard_ = None, property_ = None, incr_ = None;
};

}  // namespace

std::optional<Selection> read_clipboard(const std::string& target, double timeout,
                                        const core::InterruptCheck& check) {
  Reader reader;
  return reader.read(target, timeout, check);
}

std::vector<std::string> clipboard_targets(double timeout, const core::InterruptCheck& check) {
  Reader reader;
  std::vector<std::string> names;
  auto answer = reader.read("TARGETS", timeout, check);
  if (!answer) return names;
  const std::string& b = answer->bytes;
  // Four bytes make one atom, so 1F 00 00 00 gives 31, the predefined STRING. A trailing group of
  // fewer than four is ignored.
  for (std::size_t i = 0; i + 4 <= b.size(); i += 4) {
    Atom a = static_cast<unsigned char>(b[i]) | static_cast<unsigned char>(b[i + 1]) << 8 |
             static_cast<unsigned char>(b[i + 2]) << 16 | static_cast<unsigned long>(static_cast<unsigned char>(b[i + 3])) << 24;
    std::string name = reader.atom_name(a);
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

Window clipboard_owner() {
  Reader reader;
  return reader.owner();
}

}  // namespace qv::desktop::clipboard
