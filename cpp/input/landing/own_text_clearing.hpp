#pragma once
// The clearing of an element's old text before new text is typed into it:
// its own text and nothing more. Select all (Ctrl+A) selects what the widget
// that takes the keys holds; for a text field that is its text, but for a
// part of a larger text (a paragraph of a document, a cell of a sheet, an
// item of a list) it is the whole document, sheet or list, and the deletion
// after it would take all of that.
#include <vector>

#include "core/interrupt.hpp"
#include "desktop/elements/element.hpp"
#include "desktop/rect.hpp"
#include "input/keys/key_text.hpp"

namespace qv::input {

enum class ClearingWay {
  SelectAll,     // the element is the widget the keys edit: select all, then delete
  EditableText,  // a part with editable text of its own: deleted through it
  CellEditor,    // a spreadsheet's cell: its own editor (F2), its text selected there
};

// How the element's own text is cleared, decided before anything moves.
// Raises core::Unsupported naming the element for a part of a larger text
// that offers no way to clear its text alone: nothing is deleted then.
ClearingWay clearing_way(const desktop::elements::Element& e);

// Clears the element's own text `way`s, once it holds the keyboard focus
// in `window`, and answers the keys still to be typed for it before the
// new text (those that select its text, then `deletion`, a virtual key:
// Delete or Backspace).
// A cell whose editor does not take the keys within a moment raises
// core::Unsupported before anything is deleted; editable text that stays
// raises KeptText (value_landing.hpp).
std::vector<KeyStroke> clear_own_text(const desktop::elements::Element& e, ClearingWay way,
                                      desktop::WindowId window, int deletion,
                                      const core::InterruptCheck& check);

}  // namespace qv::input
