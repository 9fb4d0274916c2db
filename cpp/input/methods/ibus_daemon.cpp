/*
 * Finds the address of the running IBus daemon and talks to it over a BusLink of its own. The
 * address comes from the environment or from the file that the daemon leaves under the
 * configuration folder, and IBusDaemon::open() connects to it. Engine calls go to the daemon's
 * main object. Test keys go to an input context created at the first need and kept in context_,
 * which on_own_context() focuses before the keys and unfocuses after them, on failure too.
 */
#include "input/methods/ibus_daemon.hpp"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "core/private_folder.hpp"
#include "core/read_all.hpp"
#include "core/unique_fd.hpp"

namespace qv::input {

namespace {

constexpr const char* kService = "org.freedesktop.IBus";
constexpr const char* kPath = "/org/freedesktop/IBus";
constexpr const char* kInterface = "org.freedesktop.IBus";
constexpr const char* kContextInterface = "org.freedesktop.IBus.InputContext";
constexpr std::uint32_t kCapFocus = 1u << 3;
constexpr std::uint32_t kShiftMask = 1u << 0;
constexpr std::uint32_t kReleaseMask = 1u << 30;
constexpr std::uint32_t kShiftL = 0xffe1;  // the keysym Shift_L

// None only when the file cannot be opened; the read is limited to 64 KiB.
std::optional<std::string> small_file(const std::string& path) {
  core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  return core::read_all(fd.get(), 64 * 1024);
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && std::string_view(" \t\r\n").find(s.front()) != std::string_view::npos) {
    s.remove_prefix(1);
  }
  while (!s.empty() && std::string_view(" \t\r\n").find(s.back()) != std::string_view::npos) {
    s.remove_suffix(1);
  }
  return s;
}

// Part of the address file's name, so it has to be the id that the daemon used. The first file
// that opens is taken, whatever it holds.
std::string machine_id() {
  for (const char* path : {"/var/lib/dbus/machine-id", "/etc/machine-id"}) {
    if (auto text = small_file(path)) return std::string(trimmed(*text));
  }
  return "machine-id";
}

// The file name the daemon gives its address: the host and display number
// of the X display it serves, as IBus takes them apart; under Wayland the
// whole socket name stands for the number, the host being "unix".
std::string address_file_name() {
  // With the id "abc", DISPLAY=":1.0" gives "abc-unix-1": the empty host becomes "unix" and the
  // screen is cut off. WAYLAND_DISPLAY="wayland-0" gives "abc-unix-wayland-0" and goes before
  // DISPLAY when both are set.
  std::string host = "unix", number = "0";
  if (const char* wayland = std::getenv("WAYLAND_DISPLAY")) {
    number = wayland;
  } else if (const char* env = std::getenv("DISPLAY")) {
    const std::string display = env;
    const size_t colon = display.find(':');
    host = display.substr(0, colon);
    if (colon != std::string::npos) {
      number = display.substr(colon + 1);
      number = number.substr(0, number.find('.'));
    }
    if (host.empty()) host = "unix";
  }
  return machine_id() + "-" + host + "-" + number;
}

// IBUS_ADDRESS_FILE names the whole path and skips the composed name. An account without a home
// folder simply has no address file, so that error ends here.
std::optional<std::string> address_file() {
  if (const char* file = std::getenv("IBUS_ADDRESS_FILE"); file && *file) return std::string(file);
  std::string config;
  if (auto dir = core::absolute_env("XDG_CONFIG_HOME")) {
    config = *dir;
  } else {
    try {
      config = core::home_folder("the IBus address") + "/.config";
    } catch (const core::Error&) {
      return std::nullopt;
    }
  }
  return config + "/ibus/bus/" + address_file_name();
}

// The engine's name in an engine description, (sa{sv}ss...) with the type
// name first, inside the variant(s) that carry it.
std::string engine_name(DBusMessage* m) {
  // Any other shape gives an empty name rather than an error.
  DBusMessageIter it;
  if (!dbus_message_iter_init(m, &it)) return "";
  while (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
    // Recursing fills a second iterator, which then replaces the outer one; the loop goes on for
    // as many variants as are nested.
    DBusMessageIter inner;
    dbus_message_iter_recurse(&it, &inner);
    it = inner;
  }
  if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRUCT) return "";
  DBusMessageIter field;
  dbus_message_iter_recurse(&it, &field);
  // Two steps pass the type name and the a{sv} dictionary and stop on the third field, the
  // engine's name.
  for (int skip = 0; skip < 2; ++skip) {
    if (!dbus_message_iter_next(&field)) return "";
  }
  if (dbus_message_iter_get_arg_type(&field) != DBUS_TYPE_STRING) return "";
  const char* name = nullptr;
  dbus_message_iter_get_basic(&field, &name);
  return name != nullptr ? name : "";
}

}  // namespace

// An address in the environment is taken as it is, without the check for a living daemon. In the
// file, a later address line replaces an earlier one, and lines with other keys are passed over.
std::optional<std::string> ibus_address() {
  if (const char* address = std::getenv("IBUS_ADDRESS"); address && *address) {
    return std::string(address);
  }
  const auto file = address_file();
  if (!file) return std::nullopt;
  const auto text = small_file(*file);
  if (!text) return std::nullopt;
  std::optional<std::string> address;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view line = trimmed(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.starts_with("IBUS_ADDRESS=")) {
      address = std::string(line.substr(13));
    } else if (line.starts_with("IBUS_DAEMON_PID=")) {
      // A file left by a daemon that has ended names nobody.
      const long pid = std::strtol(std::string(line.substr(16)).c_str(), nullptr, 10);
      // Signal 0 delivers nothing and only tests for the process. Only ESRCH proves it gone; EPERM
      // means that it lives under another user. Numbers of 0 or less would address process groups,
      // and text that is no number reads as 0, so both skip the test.
      if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return std::nullopt;
    }
  }
  if (address && address->empty()) return std::nullopt;
  return address;
}

// None when nothing listens at the address; a bus that hangs raises BusCallFailed from
// BusLink::open().
std::optional<IBusDaemon> IBusDaemon::open(const std::string& address, int timeout_ms) {
  auto link = BusLink::open(address, timeout_ms);
  if (!link) return std::nullopt;
  return IBusDaemon(std::move(*link));
}

MessagePtr IBusDaemon::call(const char* method, const std::vector<BusLink::Arg>& args) {
  return link_.call(kService, kPath, kInterface, method, args);
}

// Needs context_ to be set, so it is called from within on_own_context() or by the keys run there.
MessagePtr IBusDaemon::call_context(const char* method, const std::vector<BusLink::Arg>& args) {
  return link_.call(kService, context_.c_str(), kContextInterface, method, args);
}

std::string IBusDaemon::engine() {
  try {
    MessagePtr reply = link_.call(kService, kPath, DBUS_INTERFACE_PROPERTIES, "Get",
                                  {std::string(kInterface), std::string("GlobalEngine")});
    return engine_name(reply.get());
  } catch (const BusCallFailed& e) {
    // A daemon without a global engine answers with an error.
    if (e.why() == BusCallFailed::Why::Refused) return "";
    throw;
  }
}

// The daemon answers with the descriptions it has for the names asked, so an unknown name brings
// an empty array.
bool IBusDaemon::has_engine(const std::string& name) {
  return first_array_size(call("GetEnginesByNames", {std::vector<std::string>{name}}).get()) > 0;
}

void IBusDaemon::set_engine(const std::string& name) { call("SetGlobalEngine", {name}); }

// Sends each key as a press and a release and stops after the first one that the engine takes. An
// empty list returns before any context is made.
bool IBusDaemon::takes_any(const std::vector<TypedKey>& keys) {
  if (keys.empty()) return false;
  bool taken = false;
  on_own_context([&] {
    for (const TypedKey& key : keys) {
      // With shift the press carries 1 and the release 0x40000001.
      const std::uint32_t state = key.shift ? kShiftMask : 0;
      taken = first_bool(call_context("ProcessKeyEvent", {key.keysym, 0u, state}).get());
      // The call stands left of the ||, so the release is sent even when the press was taken; the
      // other way round the engine would be left with a key held down.
      taken = first_bool(call_context("ProcessKeyEvent", {key.keysym, 0u, state | kReleaseMask}).get()) ||
              taken;
      if (taken) break;
    }
    // Whatever a taken key began (a syllable being composed) is dropped.
    call_context("Reset");
  });
  return taken;
}

// The press has no shift in its state, since the key is only going down; the release has it, since
// shift still holds until then.
void IBusDaemon::tap_shift() {
  on_own_context([&] {
    call_context("ProcessKeyEvent", {kShiftL, 0u, 0u});
    call_context("ProcessKeyEvent", {kShiftL, 0u, kShiftMask | kReleaseMask});
  });
}

void IBusDaemon::on_own_context(const std::function<void()>& keys) {
  // Made once and reused by later calls on this daemon object.
  if (context_.empty()) {
    context_ = first_string(call("CreateInputContext", {std::string("qvworker")}).get());
    // Without the focus capability the daemon refuses to focus it.
    call_context("SetCapabilities", {kCapFocus});
  }
  // Outside the try: if focusing fails, there is no focus to give back.
  call_context("FocusIn");
  try {
    keys();
  } catch (...) {
    try {
      call_context("FocusOut");
    } catch (const BusCallFailed&) {
    }
    throw;
  }
  // After keys that went well, a failure to give up the focus is reported like any other.
  call_context("FocusOut");
}

}  // namespace qv::input
