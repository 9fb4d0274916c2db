#include "desktop/elements/key_relay.hpp"

#include <atspi/atspi.h>

#include <vector>

#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/atspi_handles.hpp"
#include "desktop/elements/atspi_session.hpp"
#include "desktop/elements/program_calls.hpp"

namespace qv::desktop::elements {

namespace {

// A question that the object's program answers from its main loop, in turn
// with what that loop was given before it (Qt serves every accessible
// object there); an error answer tells as much as any.
void answered_in_turn(AtspiAccessible* a) {
  std::vector<Question> asked;
  asked.push_back(method_question(a, "org.a11y.atspi.Accessible", "GetRole"));
  if (asked.front().message != nullptr) (void)ask_together(std::move(asked));
}

}  // namespace

std::optional<KeyRelay> KeyRelay::of(const Element& e) {
  if (e.kind() != Element::Kind::Accessible) return std::nullopt;
  if (toolkit_name(e.accessible()->get()) != "Qt") return std::nullopt;
  return KeyRelay(e);
}

void KeyRelay::await_handed_on() const {
  AtspiAccessible* a = element_.accessible()->get();
  // The desktop's root is the registry's own object.
  AccPtr registry;
  {
    AtspiLock lock;
    registry = adopt_accessible(atspi_get_desktop(0));
  }
  answered_in_turn(a);
  if (registry != nullptr) answered_in_turn(registry->get());
  answered_in_turn(a);
  answered_in_turn(a);
}

}  // namespace qv::desktop::elements
