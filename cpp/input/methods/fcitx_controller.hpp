#pragma once
// fcitx5's controller on the session bus: its input contexts, whether the
// one it acts on has its input method switched on, and switching it.
//
// One fcitx5 serves every display that it is told of on its session bus, and
// its controller acts on one input context, the one that got the focus last,
// on whichever display. Its input contexts are grouped by the display they
// are on where fcitx5 serves that display; a program of a display that it
// does not serve joins the first display's group, and cannot be told apart
// from that display's programs.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/methods/dbus_link.hpp"

namespace qv::input {

struct FcitxContexts {
  struct Context {
    std::string id;  // 32 hexadecimal digits
    bool focus = false;
  };
  struct Group {
    std::string display;  // "x11::1"
    std::vector<Context> contexts;
  };
  std::vector<Group> groups;
  std::vector<Context> groupless;
};

// The controller's account of its input contexts (its DebugInfo); none where
// it is not in the form fcitx5 5 gives it.
std::optional<FcitxContexts> parse_fcitx_contexts(std::string_view text);

// The input context that the controller acts on when that is known to be
// one of the X display `display`'s (a name as $DISPLAY gives it): fcitx5
// serves that display, a context of its group has the focus, and no context
// of another display (or of none) has it. None otherwise.
std::optional<std::string> context_on_display(const FcitxContexts& contexts, const std::string& display);

class FcitxController {
 public:
  // Over a connection to the session bus; each call as bounded as that.
  explicit FcitxController(BusLink link) : link_(std::move(link)) {}

  // Whether fcitx5 runs (it is never started for this).
  bool running();
  FcitxContexts contexts();

  enum class State { NoContext = 0, Off = 1, On = 2 };
  // The state of the input context that had the focus last.
  State state();
  // Its input method ("pinyin"; when off, the group's first, "keyboard-us").
  std::string input_method();
  // Switches it off (direct input) and on again; fcitx5 keeps the input
  // method and its mode for each context meanwhile.
  void deactivate();
  void activate();

  // As BusLink's.
  bool connected() { return link_.connected(); }
  void forget() noexcept { link_.forget(); }

 private:
  MessagePtr call(const char* method);
  BusLink link_;
};

}  // namespace qv::input
