/*
 * Reaches fcitx5 over D-Bus: find hands its open link to the controller only once the bus reports
 * an owner for the service name, and the other methods each send one call over that link.
 */
#include "input/fcitx_controller.hpp"

#include <dbus/dbus.h>

namespace qv::input {

namespace {

constexpr const char* kService = "org.fcitx.Fcitx5";
constexpr const char* kPath = "/controller";
constexpr const char* kInterface = "org.fcitx.Fcitx.Controller1";

}  // namespace

std::optional<FcitxController> FcitxController::find(int timeout_ms) {
  const auto address = BusLink::session_address();
  if (!address) return std::nullopt;
  auto link = BusLink::open(*address, timeout_ms);
  if (!link) return std::nullopt;
  // Put to the bus itself, since a call addressed to an absent service could make the bus start
  // it.
  MessagePtr owned = link->call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "NameHasOwner",
                                {std::string(kService)});
  if (!first_bool(owned.get())) return std::nullopt;
  return FcitxController(std::move(*link));
}

MessagePtr FcitxController::call(const char* method) {
  return link_.call(kService, kPath, kInterface, method);
}

FcitxController::State FcitxController::state() {
  // 0 and unknown numbers alike become NoContext, so only a reply of 2 counts as on.
  switch (first_int32(call("State").get())) {
    case 1:
      return State::Off;
    case 2:
      return State::On;
    default:
      return State::NoContext;
  }
}

std::string FcitxController::input_method() { return first_string(call("CurrentInputMethod").get()); }

// The reply is dropped; a caller learns whether the switch took effect by reading state()
// afterwards.
void FcitxController::deactivate() { call("Deactivate"); }

void FcitxController::activate() { call("Activate"); }

}  // namespace qv::input
