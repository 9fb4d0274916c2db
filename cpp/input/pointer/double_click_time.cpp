/*
 * Finds the double-click time by asking two places in turn and taking the first usable answer: the
 * property on the window that owns the screen's _XSETTINGS_S selection, then the resource text on
 * the root window. double_click_time_ms fetches both as raw bytes and hands them to two parsers,
 * whose empty result means going on to the next source. Nothing found is cached, so a changed
 * setting shows at the next call.
 */
#include "input/pointer/double_click_time.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "desktop/x11/display.hpp"

namespace qv::input {

namespace {

struct XFreeDeleter {
  void operator()(void* p) const {
    if (p) XFree(p);
  }
};

// The whole of a property as bytes; none when it is not there.
std::optional<std::string> property_bytes(Display* dpy, Window w, Atom property, Atom type) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* raw = nullptr;
  if (XGetWindowProperty(dpy, w, property, 0, 1 << 20, False, type, &actual, &format, &count,
                         &after, &raw) != Success) {
    return std::nullopt;
  }
  // Takes ownership before the checks, so that the early return for a wrong type or format frees
  // the buffer too.
  std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
  if (actual == None || format != 8) return std::nullopt;
  // At format 8 the count is in bytes; passing it keeps the zero bytes that binary settings
  // contain.
  return std::string(reinterpret_cast<const char*>(raw), count);
}

}  // namespace

std::optional<int> xsettings_int(std::string_view data, std::string_view name) {
  if (data.size() < 12) return std::nullopt;
  const bool big = data[0] != 0;
  size_t pos = 0;
  auto need = [&](size_t n) { return pos + n <= data.size(); };
  // Reads n bytes in the data's own byte order and steps past them. It checks no bounds, so a
  // need() must cover them first. Little-endian 2C 01 00 00 is taken from the last byte to the
  // first and gives 300.
  auto card = [&](size_t n) {
    std::uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) {
      const auto b = static_cast<std::uint8_t>(data[pos + (big ? i : n - 1 - i)]);
      v = (v << 8) | b;
    }
    pos += n;
    return v;
  };
  // Names and strings are padded to a multiple of 4: the 19 bytes of "Net/DoubleClickTime" take up
  // 20.
  auto pad4 = [](size_t n) { return (n + 3) & ~size_t{3}; };
  pos = 4;
  card(4);  // serial
  const std::uint32_t settings = card(4);
  for (std::uint32_t s = 0; s < settings; ++s) {
    if (!need(4)) return std::nullopt;
    const auto type = static_cast<std::uint8_t>(data[pos]);
    pos += 2;
    const std::uint32_t name_len = card(2);
    if (!need(pad4(name_len) + 4)) return std::nullopt;
    const std::string_view setting_name = data.substr(pos, name_len);
    pos += pad4(name_len);
    card(4);  // last change serial
    switch (type) {
      case 0: {  // integer
        if (!need(4)) return std::nullopt;
        const auto v = static_cast<std::int32_t>(card(4));
        if (setting_name == name) return v;
        break;
      }
      case 1: {  // string
        if (!need(4)) return std::nullopt;
        const std::uint32_t len = card(4);
        if (!need(pad4(len))) return std::nullopt;
        // A setting that is not wanted must still be stepped over by its padded size, or the next
        // header would be read from the middle of a value.
        pos += pad4(len);
        if (setting_name == name) return std::nullopt;
        break;
      }
      case 2:  // colour: four 16-bit values
        if (!need(8)) return std::nullopt;
        pos += 8;
        if (setting_name == name) return std::nullopt;
        break;
      default:
        // Without knowing the size of this type, there is no way to find where the next setting
        // starts.
        return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<int> resource_multi_click_time(const char* database) {
  if (database == nullptr) return std::nullopt;
  static const bool ready = (XrmInitialize(), true);
  (void)ready;
  XrmDatabase db = XrmGetStringDatabase(database);
  if (db == nullptr) return std::nullopt;
  std::optional<int> out;
  char* type = nullptr;
  XrmValue value{};
  if (XrmGetResource(db, "qvworker.multiClickTime", "Qvworker.MultiClickTime", &type, &value) &&
      value.addr != nullptr) {
    // Xrm counts the terminating zero in the size, hence the 1 taken off.
    const std::string text(value.addr, value.size > 0 ? value.size - 1 : 0);
    char* end = nullptr;
    const long ms = std::strtol(text.c_str(), &end, 10);
    if (end != text.c_str() && ms > 0 && ms < 60000) out = static_cast<int>(ms);
  }
  // The value points into the database, so this comes only after the text has been copied and
  // parsed.
  XrmDestroyDatabase(db);
  return out;
}

int double_click_time_ms() {
  desktop::x11::DisplayLock lock;
  Display* dpy = lock.display();
  desktop::x11::ErrorTrap trap(dpy);
  const std::string selection = "_XSETTINGS_S" + std::to_string(DefaultScreen(dpy));
  const Window owner = XGetSelectionOwner(dpy, desktop::x11::atom(dpy, selection.c_str()));
  if (owner != None) {
    const Atom settings = desktop::x11::atom(dpy, "_XSETTINGS_SETTINGS");
    if (auto data = property_bytes(dpy, owner, settings, settings)) {
      if (auto ms = xsettings_int(*data, "Net/DoubleClickTime"); ms && *ms > 0) return *ms;
    }
  }
  // The property itself, not XResourceManagerString: that is a copy taken
  // when the connection was opened.
  if (auto db = property_bytes(dpy, lock.root(), XA_RESOURCE_MANAGER, XA_STRING)) {
    if (auto ms = resource_multi_click_time(db->c_str())) return *ms;
  }
  return kDefaultDoubleClickMs;
}

}  // namespace qv::input
