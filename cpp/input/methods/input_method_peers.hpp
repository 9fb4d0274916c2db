#pragma once
// The IBus daemon and fcitx5's controller as this process reaches them,
// kept from one typing call to the next: one connection per bus, opened on
// first use, and opened anew when the bus's address changes, when the bus
// went away, and in a child forked since (which leaves its parent's
// connections alone).
#include <mutex>

#include "input/methods/fcitx_controller.hpp"
#include "input/methods/ibus_daemon.hpp"

namespace qv::input {

class InputMethodPeers {
 public:
  // Holds this process's lock of the connections for its life.
  explicit InputMethodPeers(int timeout_ms);
  InputMethodPeers(const InputMethodPeers&) = delete;
  InputMethodPeers& operator=(const InputMethodPeers&) = delete;

  // The daemon of this display; none when none runs. BusCallFailed when it
  // does not answer.
  IBusDaemon* ibus();
  // fcitx5's controller; none when fcitx5 does not run. BusCallFailed when
  // the session bus does not answer.
  FcitxController* fcitx();
  // After a call found the bus gone: the next call connects anew.
  void drop_ibus();
  void drop_fcitx();

 private:
  std::unique_lock<std::mutex> lock_;
  int timeout_ms_;
};

}  // namespace qv::input
