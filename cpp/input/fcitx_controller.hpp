#pragma once
// fcitx5's controller on the session bus: whether the input context that
// has the focus has its input method switched on, and switching it.
#include <optional>
#include <string>

#include "input/dbus_link.hpp"

namespace qv::input {

class FcitxController {
 public:
  // fcitx5 on the session bus, each call bounded by `timeout_ms`; none when
  // it does not run (it is never started for this). BusCallFailed when the
  // bus does not answer.
  static std::optional<FcitxController> find(int timeout_ms);

  enum class State { NoContext = 0, Off = 1, On = 2 };
  // The state of the input context that had the focus last.
  State state();
  // Its input method ("pinyin"; when off, the group's first, "keyboard-us").
  std::string input_method();
  // Switches it off (direct input) and on again; fcitx5 keeps the input
  // method and its mode for each context meanwhile.
  void deactivate();
  void activate();

 private:
  explicit FcitxController(BusLink link) : link_(std::move(link)) {}
  MessagePtr call(const char* method);
  BusLink link_;
};

}  // namespace qv::input
