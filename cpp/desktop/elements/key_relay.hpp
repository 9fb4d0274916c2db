#pragma once
// Keys that a program hands to the accessibility registry before it acts on
// them. Qt, once any listener is registered on the bus (the engine's own
// focus listener among them: focus_events.hpp), holds every key it reads
// from X until the registry has answered whether a listener takes it, then
// hands it to its widget; a key that is one of its shortcuts acts at once,
// as X gives it, ahead of the keys still held. So "9{Esc}8" typed into
// SpeedCrunch's editor, whose Esc clears it, leaves "98" whenever the
// registry answers late (a loaded desktop): the Esc cleared the editor
// before the 9 came. Such keys land as typed once those before them are
// handed on; the program's own answers tell when.
#include <optional>

#include "desktop/elements/element.hpp"

namespace qv::desktop::elements {

class KeyRelay {
 public:
  // Where the program of `e` relays its keys so (Qt); none for a toolkit
  // that acts on its keys in their order (GTK hands them to the registry
  // and waits), or an element that is not an accessible object.
  static std::optional<KeyRelay> of(const Element& e);

  // Waits until the keys that the program had read from X before the call
  // are handed to its widgets: one answer of the program's main loop, which
  // comes after it has asked the registry about those keys; one of the
  // registry, which comes after it has answered them; and two more of the
  // program, the first behind the registry's answers, the second behind
  // the keys those answers let go. Each waits the reply wait in force at
  // most (a program or registry that does not answer is not waited for
  // longer). A registry that waits for a synchronous key listener (a
  // screen reader's) answers others meanwhile, and Qt lets a key go after
  // 0.1 s without its answer: the wait may end before such a key is handed
  // on.
  void await_handed_on() const;

 private:
  explicit KeyRelay(Element e) : element_(std::move(e)) {}
  Element element_;
};

}  // namespace qv::desktop::elements
