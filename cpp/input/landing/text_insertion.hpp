#pragma once
// Text put into an element through AT-SPI EditableText, with neither the
// keyboard focus nor key events: for toolkits that ignore synthetic key
// events (GTK) or refuse focus requests (GTK 4). And the caret placed there
// before typing.
#include <optional>
#include <string>
#include <vector>

#include "core/interrupt.hpp"
#include "desktop/elements/element.hpp"
#include "input/keys/key_text.hpp"

namespace qv::input {

// Key text read as an edit that needs no keys: whether it first empties the
// field ("{Ctrl}a" then Delete or Backspace, the clearing of a typing
// command) and the plain characters after that. None when it holds any
// other key or a held modifier.
struct TextEdit {
  bool clear = false;
  std::u32string chars;
};
std::optional<TextEdit> text_edit_of(const std::vector<KeyStroke>& strokes);

bool has_editable_text(const desktop::elements::Element& e);

enum class InsertAt { Caret, End };

// Inserts the characters one at a time, `interval_s` apart, at the caret or
// after the text. Raises core::Unsupported for an element without
// EditableText or one that refuses the text (read-only).
void insert_characters(const desktop::elements::Element& e, const std::u32string& chars,
                       InsertAt where, double interval_s, const core::InterruptCheck& check);

// What caret_after_text does with a selection. Drop: the caret goes after
// the text only where some of it is selected, which drops the selection (a
// toolkit's select-on-focus, which the first key would replace). Keep: only
// where none is selected; a selection that the script or the user made in a
// field that held the focus stays, and typing replaces it as it would a
// user's.
enum class SelectedText { Drop, Keep };

// Puts the caret of an editable text after its text, as `selected` says.
// Nothing for an element without editable text.
void caret_after_text(const desktop::elements::Element& e, SelectedText selected);

}  // namespace qv::input
