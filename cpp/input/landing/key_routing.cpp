#include "input/landing/key_routing.hpp"

#include <atspi/atspi.h>

#include "core/errors.hpp"
#include "desktop/elements/accessible_reads.hpp"

namespace qv::input {

namespace {

namespace el = desktop::elements;

// Qt notices a lost focus once its own timer runs out after the X event
// (about 0.1 s on this desktop); far more means that it has not lost it.
constexpr double kNoticeSeconds = 1.0;
constexpr double kPollSeconds = 0.01;

// The frame of the element's program that regards itself as active; null
// when none does, and for an element whose program exports no frames.
el::AccPtr active_frame(const el::Element& e) {
  const auto top = el::top_level(e);
  if (!top || top->kind() != el::Element::Kind::Accessible) return nullptr;
  const el::AccPtr program = el::parent(top->accessible()->get());
  if (program == nullptr || !el::is_application_node(program->get())) return nullptr;
  for (const el::AccPtr& frame : el::children(program->get())) {
    try {
      if (frame != nullptr && el::states(frame->get()).has(ATSPI_STATE_ACTIVE)) return frame;
    } catch (const core::ElementGone&) {
      // A window closed meanwhile is active no more.
    }
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> await_program_inactive(const el::Element& e, const core::InterruptCheck& check) {
  if (e.kind() != el::Element::Kind::Accessible) return std::nullopt;
  const core::Deadline deadline(kNoticeSeconds);
  for (;;) {
    const el::AccPtr frame = active_frame(e);
    if (frame == nullptr) return std::nullopt;
    if (deadline.expired()) return el::name(frame->get());
    core::interruptible_sleep(kPollSeconds, check);
  }
}

}  // namespace qv::input
