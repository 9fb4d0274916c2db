#include "input/element_input.hpp"

#include <atspi/atspi.h>

#include <chrono>
#include <thread>

#include "core/errors.hpp"
#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/atspi_handles.hpp"
#include "desktop/elements/windows.hpp"
#include "input/keyboard.hpp"
#include "input/pointer.hpp"

namespace qv::input {

namespace {

// How long window activation may take before typing goes on regardless.
constexpr double kActivateWait = 1.0;
// How long a focus request may take to land. Toolkits that run the element
// in another process (a browser's page) grant it later than they answer.
constexpr auto kFocusWait = std::chrono::seconds(1);

void grab_focus(AtspiAccessible* a) {
  using namespace desktop::elements;
  AtspiLock lock;
  GObjectPtr<AtspiComponent> comp(atspi_accessible_get_component_iface(a));
  if (comp == nullptr) {
    desktop::elements::ensure_alive(a);
    throw core::Unsupported("the element cannot take the keyboard focus");
  }
  GError* err = nullptr;
  const gboolean ok = atspi_component_grab_focus(comp.get(), &err);
  throw_if_error(err, "focus");
  if (!ok) {
    desktop::elements::ensure_alive(a);
    throw core::Unsupported("the element cannot take the keyboard focus");
  }
}

// Keys sent before the focus lands go to where it was, so a focusable
// element is given until kFocusWait to report itself focused.
void wait_for_focus(AtspiAccessible* a) {
  using desktop::elements::states;
  if (!states(a).has(ATSPI_STATE_FOCUSABLE)) return;
  const auto deadline = std::chrono::steady_clock::now() + kFocusWait;
  while (!states(a).has(ATSPI_STATE_FOCUSED) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

std::pair<int, int> move_into(const desktop::elements::Element& e, std::optional<int> x,
                              std::optional<int> y, double ratio_x, double ratio_y, bool smooth,
                              const core::InterruptCheck& check) {
  const auto point = inner_point(desktop::elements::bounding_rectangle(e), x, y, ratio_x, ratio_y);
  move_to(point.first, point.second, smooth, 1.0, check);
  return point;
}

std::pair<int, int> click_element(const desktop::elements::Element& e, int button, int clicks,
                                  std::optional<int> x, std::optional<int> y, double ratio_x,
                                  double ratio_y, bool smooth, const core::InterruptCheck& check) {
  const auto point = move_into(e, x, y, ratio_x, ratio_y, smooth, check);
  if (clicks == 2) {
    double_click_here(button);
  } else {
    click_here(button);
  }
  return point;
}

void focus_element(const desktop::elements::Element& e) {
  if (e.kind() == desktop::elements::Element::Kind::Root) {
    throw core::Unsupported("the desktop cannot take the keyboard focus");
  }
  if (auto top = desktop::elements::top_level(e)) {
    const desktop::WindowId id = desktop::elements::native_window_handle(*top);
    if (id != 0 && desktop::elements::foreground_window() != id)
      desktop::elements::set_active(*top, kActivateWait);
  }
  if (e.kind() == desktop::elements::Element::Kind::Accessible &&
      !desktop::elements::is_top_level(e)) {
    grab_focus(e.accessible()->get());
    wait_for_focus(e.accessible()->get());
  }
}

void type_into(const desktop::elements::Element& e, std::string_view text, double interval_s,
               const core::InterruptCheck& check) {
  // Bad text fails before the focus moves.
  const std::vector<KeyStroke> strokes = parse_key_text(text);
  focus_element(e);
  type_strokes(strokes, interval_s, check);
}

void send_key_into(const desktop::elements::Element& e, int vk) {
  require_virtual_key(vk);
  focus_element(e);
  send_key(vk);
}

}  // namespace qv::input
