#include "input/element_input.hpp"

#include <atspi/atspi.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.hpp"
#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/atspi_handles.hpp"
#include "desktop/elements/patterns.hpp"
#include "desktop/elements/windows.hpp"
#include "input/keyboard.hpp"
#include "input/pointer.hpp"
#include "input/text_insertion.hpp"

namespace qv::input {

namespace {

// How long window activation may take before typing goes on regardless.
constexpr double kActivateWait = 1.0;
// How long a focus request may take to land. Toolkits that run the element
// in another process (a browser's page) grant it later than they answer.
constexpr auto kFocusWait = std::chrono::seconds(1);
constexpr auto kRefusedFocusWait = std::chrono::milliseconds(250);

// Asks the toolkit to give `a` the keyboard focus; false when it refused
// (GTK 4 answers every such request with an error).
bool request_focus(AtspiAccessible* a) {
  using namespace desktop::elements;
  AtspiLock lock;
  GObjectPtr<AtspiComponent> comp(atspi_accessible_get_component_iface(a));
  if (comp == nullptr) {
    desktop::elements::ensure_alive(a);
    throw core::Unsupported("the element cannot take the keyboard focus");
  }
  GError* err = nullptr;
  const gboolean ok = atspi_component_grab_focus(comp.get(), &err);
  // Gone reads as gone; any other error is the toolkit saying no.
  if (failed_as_absent(err, a, "focus")) return false;
  return ok != FALSE;
}

bool has_focus(AtspiAccessible* a) {
  return desktop::elements::states(a).has(ATSPI_STATE_FOCUSED);
}

// Keys sent before the focus lands go to where it was, so a focusable
// element is given until `wait` to report itself focused.
bool wait_for_focus(AtspiAccessible* a, std::chrono::milliseconds wait) {
  using desktop::elements::states;
  if (!states(a).has(ATSPI_STATE_FOCUSABLE)) return false;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (!has_focus(a)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Puts the caret of an editable text after its text, which also drops a
// selection there; `only_selected`: only when some of its text is selected.
void caret_after_text(AtspiAccessible* a, bool only_selected) {
  using namespace desktop::elements;
  AtspiLock lock;
  GObjectPtr<AtspiText> text(atspi_accessible_get_text_iface(a));
  if (text == nullptr || !states(a).has(ATSPI_STATE_EDITABLE)) return;
  GError* err = nullptr;
  if (only_selected) {
    const int selections = atspi_text_get_n_selections(text.get(), &err);
    if (failed_as_absent(err, a, "selection") || selections <= 0) return;
  }
  const int count = atspi_text_get_character_count(text.get(), &err);
  if (failed_as_absent(err, a, "text") || count < 0) return;
  atspi_text_set_caret_offset(text.get(), count, &err);
  failed_as_absent(err, a, "caret");
}

std::string element_words(const desktop::elements::Element& e) {
  std::string words = desktop::elements::control_type(e);
  const std::string name = desktop::elements::name(e);
  words += name.empty() ? " without a name" : " \"" + name + "\"";
  if (auto top = desktop::elements::top_level(e)) {
    words += " in the window \"" + desktop::elements::name(*top) + "\"";
  }
  return words;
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
  if (e.kind() != desktop::elements::Element::Kind::Accessible ||
      desktop::elements::is_top_level(e)) {
    return;
  }
  AtspiAccessible* a = e.accessible()->get();
  // An element that has the focus keeps it as it is, caret and selection.
  if (has_focus(a)) return;
  if (request_focus(a)) {
    // GTK selects the whole text of an entry that takes the focus, which the
    // first key typed would replace: the text stays, the caret after it.
    if (wait_for_focus(a, kFocusWait)) caret_after_text(a, true);
    return;
  }
  // A refusal still lets the focus land when the window it was in has just
  // come to the front.
  if (!wait_for_focus(a, kRefusedFocusWait)) throw FocusRefused(e);
}

FocusRefused::FocusRefused(const desktop::elements::Element& e)
    : core::Unsupported("the element refused the keyboard focus: " + element_words(e)) {}

void type_into(const desktop::elements::Element& e, std::string_view text, double interval_s,
               const core::InterruptCheck& check, const TypingOptions& options) {
  // Bad text fails before the focus moves.
  const std::vector<KeyStroke> strokes = parse_key_text(text);
  try {
    focus_element(e);
  } catch (const FocusRefused&) {
    if (!options.insert_when_refused) throw;
    const std::optional<TextEdit> edit = text_edit_of(strokes);
    if (!edit || !has_editable_text(e)) throw;
    if (edit->clear) desktop::elements::set_value(e, "");
    insert_characters(e, edit->chars, options.after_text ? InsertAt::End : InsertAt::Caret,
                      interval_s, check);
    return;
  }
  if (options.after_text && e.kind() == desktop::elements::Element::Kind::Accessible) {
    caret_after_text(e.accessible()->get(), false);
  }
  type_strokes(strokes, interval_s, check);
}

void send_key_into(const desktop::elements::Element& e, int vk) {
  require_virtual_key(vk);
  focus_element(e);
  send_key(vk);
}

}  // namespace qv::input
