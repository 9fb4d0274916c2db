/*
 * Keeps one IBus and one fcitx5 connection in process-wide state and lends out raw pointers to
 * them while an InputMethodPeers object holds the lock. Each lookup first asks for the current bus
 * address, and reuses the kept connection only if it was opened for that address and is still
 * connected. A pointer lent out is good until a later lookup or drop empties its slot, so it must
 * not outlive the object.
 */
#include "input/methods/input_method_peers.hpp"

#include <unistd.h>

#include <optional>
#include <string>

#include "core/fork_renewed.hpp"

namespace qv::input {

namespace {

template <class Peer>
struct Kept {
  std::string address;
  std::optional<Peer> peer;

  void drop() {
    peer.reset();
    address.clear();
  }
  // Whatever `open` gives for `address`, the kept one while it holds.
  template <class Open>
  Peer* at(const std::string& where, Open open) {
    if (peer && (address != where || !peer->connected())) drop();
    if (!peer) {
      peer = open(where);
      if (peer) address = where;
    }
    return peer ? &*peer : nullptr;
  }
};

struct Peers {
  pid_t pid = 0;
  Kept<IBusDaemon> ibus;
  Kept<FcitxController> fcitx;
};

std::mutex& peers_mutex() {
  static auto* m = new core::ForkRenewed<std::mutex>();
  return m->get();
}

// Guarded by peers_mutex(); never destroyed, as the lock.
Peers& peers() {
  static auto* p = new Peers();
  const pid_t now = ::getpid();
  // `pid` starts at 0, which getpid never returns, so the first call also comes through here, with
  // both slots empty. forget() has to precede drop(), which destroys the peer.
  if (p->pid != now) {
    // A forked child: the connections are its parent's.
    if (p->ibus.peer) p->ibus.peer->forget();
    if (p->fcitx.peer) p->fcitx.peer->forget();
    p->ibus.drop();
    p->fcitx.drop();
    p->pid = now;
  }
  return *p;
}

}  // namespace

InputMethodPeers::InputMethodPeers(int timeout_ms) : lock_(peers_mutex()), timeout_ms_(timeout_ms) {}

IBusDaemon* InputMethodPeers::ibus() {
  const auto address = ibus_address();
  if (!address) {
    peers().ibus.drop();
    return nullptr;
  }
  return peers().ibus.at(*address, [&](const std::string& a) { return IBusDaemon::open(a, timeout_ms_); });
}

FcitxController* InputMethodPeers::fcitx() {
  const auto address = BusLink::session_address();
  if (!address) {
    peers().fcitx.drop();
    return nullptr;
  }
  FcitxController* c = peers().fcitx.at(*address, [&](const std::string& a) -> std::optional<FcitxController> {
    auto link = BusLink::open(a, timeout_ms_);
    if (!link) return std::nullopt;
    return FcitxController(std::move(*link));
  });
  // While fcitx5 is not running the bus link stays kept: only the answer is null, and the next
  // call asks again over the same link.
  return c != nullptr && c->running() ? c : nullptr;
}

void InputMethodPeers::drop_ibus() { peers().ibus.drop(); }

void InputMethodPeers::drop_fcitx() { peers().fcitx.drop(); }

}  // namespace qv::input
