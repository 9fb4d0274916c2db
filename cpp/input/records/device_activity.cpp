#include "input/records/device_activity.hpp"

#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/sync.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "desktop/x11/display.hpp"

namespace qv::input {

namespace {

// What is asked of the server once per connection (and again when a device
// the answer named has gone). Guarded by the display lock; a forked child,
// which has a connection of its own, asks anew.
struct Known {
  Display* dpy = nullptr;
  pid_t process = 0;
  bool listed = false;
  XDevice* xtest_keyboard = nullptr;
  XDevice* xtest_pointer = nullptr;
  std::vector<int> user_devices;  // the slave devices that are not XTest's
  // Those of them that are keyboards of this connection's master, opened.
  std::vector<XDevice*> user_keyboards;
  bool sync_ready = false;
  XSyncCounter server_time = None;
};

Known& known() {
  // Never destroyed: a thread may still type while the process exits.
  static auto* k = new Known();
  return *k;
}

bool is_xtest_device(Display* dpy, int id) {
  // The server marks its XTest devices with this property (and names them
  // "... XTEST keyboard"); a device that lacks it is someone's hardware.
  const Atom mark = XInternAtom(dpy, "XTEST Device", True);
  if (mark == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const Status got = XIGetProperty(dpy, id, mark, 0, 1, False, AnyPropertyType, &type, &format,
                                   &items, &after, &data);
  if (data != nullptr) XFree(data);
  return got == Success && type != None;
}

void list_devices(Display* dpy, Known& k) {
  k.listed = true;
  int opcode = 0, event = 0, error = 0;
  if (!XQueryExtension(dpy, "XInputExtension", &opcode, &event, &error)) return;
  desktop::x11::ErrorTrap trap(dpy);
  // XTest's input goes through the XTest devices of the masters that this
  // connection's pointer and keyboard are: the one set for it, else the one
  // the server picks for a connection that has none yet, the first.
  int client_pointer = 0;
  if (!XIGetClientPointer(dpy, None, &client_pointer)) client_pointer = 0;
  int count = 0;
  XIDeviceInfo* info = XIQueryDevice(dpy, XIAllDevices, &count);
  if (info == nullptr) return;
  for (int i = 0; i < count && client_pointer == 0; ++i) {
    if (info[i].use == XIMasterPointer) client_pointer = info[i].deviceid;
  }
  int paired_keyboard = -1;
  for (int i = 0; i < count; ++i) {
    if (info[i].deviceid == client_pointer) paired_keyboard = info[i].attachment;
  }
  for (int i = 0; i < count; ++i) {
    const XIDeviceInfo& d = info[i];
    if (d.use != XISlaveKeyboard && d.use != XISlavePointer) continue;
    if (!is_xtest_device(dpy, d.deviceid)) {
      k.user_devices.push_back(d.deviceid);
      if (d.use == XISlaveKeyboard && d.attachment == paired_keyboard) {
        if (XDevice* dev = XOpenDevice(dpy, static_cast<XID>(d.deviceid))) k.user_keyboards.push_back(dev);
      }
      continue;
    }
    const bool ours = d.attachment == client_pointer || d.attachment == paired_keyboard;
    XDevice*& slot = d.use == XISlaveKeyboard ? k.xtest_keyboard : k.xtest_pointer;
    if (ours && slot == nullptr) slot = XOpenDevice(dpy, static_cast<XID>(d.deviceid));
  }
  XIFreeDeviceInfo(info);
  if (trap.failed()) {
    // A device went while it was asked after: asked again next time.
    k.listed = false;
  }
}

Known& current(Display* dpy) {
  Known& k = known();
  if (k.dpy != dpy || k.process != ::getpid()) {
    // The devices opened on another connection are that connection's.
    k = Known{};
    k.dpy = dpy;
    k.process = ::getpid();
  }
  if (!k.listed) list_devices(dpy, k);
  return k;
}

void forget_devices(Known& k) {
  k.listed = false;
  k.xtest_keyboard = k.xtest_pointer = nullptr;
  k.user_devices.clear();
  k.user_keyboards.clear();
}

// The keys or buttons `dev` holds down; false when it cannot be asked.
bool held_by(Display* dpy, XDevice* dev, XTestHeld& held) {
  desktop::x11::ErrorTrap trap(dpy);
  XDeviceState* state = XQueryDeviceState(dpy, dev);
  if (state == nullptr) return false;
  const auto* c = reinterpret_cast<const unsigned char*>(state->data);
  for (int i = 0; i < state->num_classes; ++i) {
    const auto* cls = reinterpret_cast<const XInputClass*>(c);
    if (cls->c_class == KeyClass) {
      const auto* keys = reinterpret_cast<const XKeyState*>(cls);
      for (unsigned code = 0; code < 256; ++code) {
        if (keys->keys[code / 8] & (1 << (code % 8))) held.keys.set(code);
      }
    } else if (cls->c_class == ButtonClass) {
      const auto* buttons = reinterpret_cast<const XButtonState*>(cls);
      for (unsigned b = 1; b < 256; ++b) {
        if (buttons->buttons[b / 8] & (1 << (b % 8))) held.buttons.set(b);
      }
    }
    c += cls->length;
  }
  XFreeDeviceState(state);
  return !trap.failed();
}

bool sync_ready(Display* dpy, Known& k) {
  if (k.sync_ready) return true;
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XSyncQueryExtension(dpy, &event, &error) || !XSyncInitialize(dpy, &major, &minor)) return false;
  k.sync_ready = true;
  return true;
}

// The SYNC extension's system counters by name.
std::map<std::string, XSyncCounter> system_counters(Display* dpy) {
  int count = 0;
  XSyncSystemCounter* counters = XSyncListSystemCounters(dpy, &count);
  std::map<std::string, XSyncCounter> named;
  for (int i = 0; i < count; ++i) {
    if (counters[i].name != nullptr) named[counters[i].name] = counters[i].counter;
  }
  if (counters != nullptr) XSyncFreeSystemCounterList(counters);
  return named;
}

std::optional<std::uint64_t> counter_value(Display* dpy, XSyncCounter counter) {
  XSyncValue value;
  if (counter == None || !XSyncQueryCounter(dpy, counter, &value)) return std::nullopt;
  return (std::uint64_t{static_cast<std::uint32_t>(XSyncValueHigh32(value))} << 32) |
         static_cast<std::uint32_t>(XSyncValueLow32(value));
}

}  // namespace

std::optional<XTestHeld> xtest_held(Display* dpy) {
  Known& k = current(dpy);
  if (k.xtest_keyboard == nullptr || k.xtest_pointer == nullptr) return std::nullopt;
  XTestHeld held;
  if (held_by(dpy, k.xtest_keyboard, held) && held_by(dpy, k.xtest_pointer, held)) return held;
  // A device gone since it was listed (the server's devices changed).
  forget_devices(k);
  return std::nullopt;
}

XDevice* xtest_pointer_device(Display* dpy) { return current(dpy).xtest_pointer; }

std::vector<KeyboardKeys> user_keyboard_keys(Display* dpy) {
  Known& k = current(dpy);
  std::vector<KeyboardKeys> all;
  for (XDevice* dev : k.user_keyboards) {
    XTestHeld held;
    if (!held_by(dpy, dev, held)) {
      // Unplugged since it was listed: listed anew next time.
      forget_devices(k);
      return {};
    }
    all.push_back({dev, held.keys});
  }
  return all;
}

std::optional<std::uint32_t> server_time(Display* dpy) {
  Known& k = current(dpy);
  if (!sync_ready(dpy, k)) return std::nullopt;
  if (k.server_time == None) {
    const auto counters = system_counters(dpy);
    auto it = counters.find("SERVERTIME");
    if (it != counters.end()) k.server_time = it->second;
  }
  const auto now = counter_value(dpy, k.server_time);
  if (!now) return std::nullopt;
  return static_cast<std::uint32_t>(*now);
}

std::optional<bool> user_input_since(Display* dpy, std::uint32_t since) {
  const std::optional<std::uint32_t> now = server_time(dpy);
  if (!now) return std::nullopt;
  Known& k = current(dpy);
  const std::uint32_t elapsed = *now - since;  // server time wraps after 49 days
  const auto counters = system_counters(dpy);
  desktop::x11::ErrorTrap trap(dpy);
  for (int id : k.user_devices) {
    auto counter = counters.find("DEVICEIDLETIME " + std::to_string(id));
    if (counter == counters.end()) return std::nullopt;
    const auto idle = counter_value(dpy, counter->second);
    if (!idle) return std::nullopt;
    if (*idle < elapsed) return true;
  }
  if (trap.failed()) return std::nullopt;
  return false;
}

}  // namespace qv::input
