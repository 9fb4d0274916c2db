/*
 * Asks fcitx5's controller over a BusLink and makes sense of its textual account of input
 * contexts. contexts() fetches that text and parse_fcitx_contexts() turns it into groups by
 * display; context_on_display() then decides whether the focused context surely belongs to a given
 * display. State, input method and switching are plain controller calls, which name no context, so
 * a caller that cares about the display has to settle that question first. Failures of the link
 * pass through as BusCallFailed.
 */
#include "input/methods/fcitx_controller.hpp"

#include <dbus/dbus.h>

#include <algorithm>

namespace qv::input {

namespace {

constexpr const char* kService = "org.fcitx.Fcitx5";
constexpr const char* kPath = "/controller";
constexpr const char* kInterface = "org.fcitx.Fcitx.Controller1";

// Lower-case digits only; an id with capitals is turned down.
bool is_hex_id(std::string_view s) {
  return s.size() == 32 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// "  IC [<id>] program:<name> frontend:<name> cap:<hex> focus:<0|1>"; the
// program's name may hold blanks, so the focus is read from the end.
std::optional<FcitxContexts::Context> context_line(std::string_view line) {
  constexpr std::string_view kHead = "  IC [";
  if (!line.starts_with(kHead)) return std::nullopt;
  line.remove_prefix(kHead.size());
  const size_t close = line.find(']');
  if (close == std::string_view::npos || !is_hex_id(line.substr(0, close))) return std::nullopt;
  FcitxContexts::Context c;
  c.id = std::string(line.substr(0, close));
  if (line.ends_with(" focus:1")) {
    // A line that ends in neither form is rejected rather than taken as unfocused.
    c.focus = true;
  } else if (!line.ends_with(" focus:0")) {
    return std::nullopt;
  }
  return c;
}

// The display of an X display name ("host:number.screen", the host empty or
// "unix" for the local one), which is what tells two names of it apart.
std::optional<std::pair<std::string, std::string>> x_display(std::string_view name) {
  // The last colon splits the name, so a host may hold colons itself. ":1", ":1.0" and "unix:1"
  // all give an empty host and "1", and so compare equal.
  const size_t colon = name.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string host(name.substr(0, colon));
  if (host == "unix") host.clear();
  std::string_view number = name.substr(colon + 1);
  number = number.substr(0, number.find('.'));
  if (number.empty() || !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return std::pair{host, std::string(number)};
}

}  // namespace

// Strict on purpose of certainty: one unknown line that is not blank voids the whole account, as a
// misread focus could point at the wrong display. Empty text gives an empty account, not none.
std::optional<FcitxContexts> parse_fcitx_contexts(std::string_view text) {
  constexpr std::string_view kGroup = "Group [";
  constexpr std::string_view kGroupless = "Input Context without group";
  FcitxContexts out;
  // The list that context lines go to. It points into out.groups, which may move its items when it
  // grows, so it is set anew after each push_back there.
  std::vector<FcitxContexts::Context>* into = nullptr;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.starts_with(kGroup)) {
      // Searched from the end, so a display name may hold brackets. In "Group [x11::1] has 2" the
      // match is at 13 and the head is 7 long, which leaves the 6 characters "x11::1". The check
      // against the head's length keeps the subtraction from wrapping.
      const size_t close = line.rfind("] has ");
      if (close == std::string_view::npos || close < kGroup.size()) return std::nullopt;
      out.groups.push_back({std::string(line.substr(kGroup.size(), close - kGroup.size())), {}});
      into = &out.groups.back().contexts;
    } else if (line == kGroupless) {
      into = &out.groupless;
    } else if (line.starts_with("  ")) {
      auto c = context_line(line);
      // A context line ahead of any group header has no list to go to and voids the account too.
      if (!c || into == nullptr) return std::nullopt;
      into->push_back(std::move(*c));
    } else if (!line.empty()) {
      return std::nullopt;
    }
  }
  return out;
}

// For ":1", a focused context in group "x11::1" is given only if no other group and no groupless
// context has the focus; with one focused in "x11::2" as well, the result is none.
std::optional<std::string> context_on_display(const FcitxContexts& contexts, const std::string& display) {
  const auto ours = x_display(display);
  if (!ours) return std::nullopt;
  std::optional<std::string> found;
  bool elsewhere = false;
  auto focused = [](const std::vector<FcitxContexts::Context>& cs) {
    return std::find_if(cs.begin(), cs.end(), [](const auto& c) { return c.focus; });
  };
  for (const FcitxContexts::Group& g : contexts.groups) {
    const auto it = focused(g.contexts);
    if (it == g.contexts.end()) continue;
    const std::string_view name = g.display;
    // A group name without the "x11:" head, or with no readable display after it, counts as
    // elsewhere.
    if (name.starts_with("x11:") && x_display(name.substr(4)) == ours) {
      found = it->id;
    } else {
      elsewhere = true;
    }
  }
  // With the focus on another display as well, the controller acts on
  // whichever got it last, and nothing tells which that is.
  if (elsewhere || focused(contexts.groupless) != contexts.groupless.end()) return std::nullopt;
  return found;
}

// Asks the bus rather than fcitx5, so a missing service is a plain false and not a failed call.
bool FcitxController::running() {
  MessagePtr owned = link_.call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "NameHasOwner",
                                {std::string(kService)});
  return first_bool(owned.get());
}

FcitxContexts FcitxController::contexts() {
  // An account in another form tells nothing of where the contexts are.
  return parse_fcitx_contexts(first_string(call("DebugInfo").get())).value_or(FcitxContexts{});
}

MessagePtr FcitxController::call(const char* method) {
  return link_.call(kService, kPath, kInterface, method);
}

FcitxController::State FcitxController::state() {
  switch (first_int32(call("State").get())) {
    case 1:
      return State::Off;
    case 2:
      return State::On;
    // Takes in 0 and any number not known here.
    default:
      return State::NoContext;
  }
}

std::string FcitxController::input_method() { return first_string(call("CurrentInputMethod").get()); }

// The empty reply is dropped, but waiting for it still brings an error to the caller.
void FcitxController::deactivate() { call("Deactivate"); }

void FcitxController::activate() { call("Activate"); }

}  // namespace qv::input
