#pragma once
// The control patterns of the UI Automation vocabulary, over AT-SPI
// interfaces (Action, Selection, Text, EditableText, Value) and states.
// Each function raises core::Unsupported when the element lacks what the
// pattern needs.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/elements/element.hpp"

namespace qv::desktop::elements {

// Which patterns an element offers, so that the Python face can answer None
// for a missing pattern accessor.
struct PatternSupport {
  bool toggle = false;          // checkable (state CHECKABLE or a check/radio/toggle role)
  bool selection_item = false;  // selectable, or a child of a Selection container
  bool selection = false;       // Selection interface, or a list, tree or table
  bool value = false;           // Text/EditableText or Value interface
  bool expand_collapse = false; // state EXPANDABLE, a combo box, or an action that opens its popup
  bool invoke = false;          // any action
  bool window = false;          // top-level window
  bool transform = false;       // top-level window
};
PatternSupport pattern_support(const Element& e);

// Toggle: 0 off, 1 on, 2 indeterminate.
int toggle_state(const Element& e);
void toggle(const Element& e);

// Selection item.
bool is_selected(const Element& e);
void select(const Element& e);

// Selection container: the selected children; for a list, tree or table
// without the Selection interface, its children in the SELECTED state.
std::vector<Element> selection(const Element& e);

// Value: the text of a text element, or the number of a value element.
std::string value(const Element& e);
// LibreOffice's box without an entry (a dialog's list box: Format >
// Paragraph's line spacing) tells its choice nowhere but in the list it pops
// up: its hidden combo box, that box's entry and the button that shows the
// choice in a cell of no text answer nothing of it. The button that opens
// that list, for such a box whose Value is ""; none for any other element,
// whose Value tells its choice.
std::optional<Element> list_only_choice_button(const Element& e);
// The combo box whose list the button `e` pops up: the box that LibreOffice
// shows a button of its own for, beside the combo box it hides (its visible
// part, which a person clicks and a picker gives), or a GTK 4 drop-down's
// own button. The box stands for its button to the selection commands. None
// for any other element.
std::optional<Element> combo_box_opened_by(const Element& e);
// GTK 4's combo box without an entry (GtkComboBox, GtkComboBoxText) shows
// its choice and its choices in cell views whose text it exports nowhere,
// and answers its Selection for every item alike: its choice cannot be
// read, and its list's rows are told only by their place. Known by the
// button that opens that list, which it holds in a box of its own. False for
// any other element.
bool choice_text_untold(const Element& e);
// Through the Value of an element that has one (a spin button, a slider:
// the number its program uses, whatever text it also lets edit; a text that
// is no number raises core::InvalidArgument), else through EditableText. A
// field that takes typing but exports no EditableText (a browser's input
// field; see takes_typed_text) raises core::Unsupported: input::set_value
// types into it.
void set_value(const Element& e, const std::string& v);
// Whether set_value writes the element's text (through EditableText), not a
// number.
bool takes_text_contents(const Element& e);
// A text field is read-only by its state (READ_ONLY, or not EDITABLE).
bool is_read_only(const Element& e);
bool takes_typed_text(const Element& e);

// Expand / collapse: 0 collapsed, 1 expanded, 3 leaf. A combo box or menu
// is expanded while its popup shows on the screen.
int expand_collapse_state(const Element& e);
void expand(const Element& e);
void collapse(const Element& e);
// The list that an open combo box shows in a window of its own, outside the
// combo box (LibreOffice's); none for any other.
std::optional<Element> shown_list(const Element& e);
// The choices of that list, top to bottom: its rows but the header it hides
// and the separator rows drawn between choices, which are none. None where
// shown_list gives none.
std::optional<std::vector<Element>> shown_choices(const Element& e);

// Runs the element's default action ("click", "press", "activate", ...).
void invoke(const Element& e);
std::vector<std::string> action_names(const Element& e);
// Action names are matched as the element spells them, else without regard
// to case: GTK says "click", Qt "Press".
bool has_action(const Element& e, std::string_view action_name);
void do_action(const Element& e, const std::string& action_name);

}  // namespace qv::desktop::elements
