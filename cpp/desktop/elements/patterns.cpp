#include "desktop/elements/patterns.hpp"

#include <atspi/atspi.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <span>
#include <string_view>
#include <thread>

#include "core/ascii_case.hpp"
#include "core/errors.hpp"
#include "core/interrupt.hpp"
#include "core/utf8.hpp"
#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/change_calls.hpp"
#include "desktop/elements/control_types.hpp"
#include "desktop/elements/element_words.hpp"
#include "desktop/elements/table_rows.hpp"
#include "desktop/elements/typed_number.hpp"

namespace qv::desktop::elements {

namespace {

using elements::AccPtr;

AtspiAccessible* accessible_or_unsupported(const Element& e, const char* pattern) {
  if (e.kind() != Element::Kind::Accessible) {
    throw core::Unsupported(std::string("the element does not support the ") + pattern +
                            " pattern");
  }
  return e.accessible()->get();
}

[[noreturn]] void unsupported(const char* pattern) {
  throw core::Unsupported(std::string("the element does not support the ") + pattern +
                          " pattern");
}

bool is_toggle_role(int r) {
  return r == ATSPI_ROLE_CHECK_BOX || r == ATSPI_ROLE_RADIO_BUTTON ||
         r == ATSPI_ROLE_TOGGLE_BUTTON || r == ATSPI_ROLE_CHECK_MENU_ITEM ||
         r == ATSPI_ROLE_RADIO_MENU_ITEM;
}

bool is_radio_role(int r) { return r == ATSPI_ROLE_RADIO_BUTTON || r == ATSPI_ROLE_RADIO_MENU_ITEM; }

// Qt 5 marks a checkable menu item neither by role nor as checkable: its check shows only as the checked
// state while it is on. Such an item toggles while it reads checked, and its state is read whatever it
// says; an unchecked one looks like an item that runs a command, which nothing presses for a toggle.
bool toggles(int role, const elements::States& st) {
  return st.has(ATSPI_STATE_CHECKABLE) || is_toggle_role(role) ||
         (elements::is_menu_item_role(role) && st.has(ATSPI_STATE_CHECKED));
}

bool toggle_readable(int role, const elements::States& st) {
  return toggles(role, st) || elements::is_menu_item_role(role);
}

// --- actions -----------------------------------------------------------------------

using ActionNames = std::span<const std::string_view>;

// The actions that do what each pattern's method does, as toolkits name
// them, tried in this order: the first the element offers runs. GTK says
// "click", "activate" and "expand or contract"; Qt "Press", "Toggle" and
// "ShowMenu"; Swing "togglePopup". Chromium names a check box's or radio
// button's action after what it does next ("check", then "uncheck"), a
// button's and a summary's "press", an ARIA switch's "doDefault", an
// option's "select", and a <select>'s "open", which closes its open list
// too.
constexpr std::string_view kToggleActions[] = {"click", "toggle", "check", "uncheck",
                                               "activate", "press", "doDefault"};
constexpr std::string_view kSelectActions[] = {"click", "activate", "press", "toggle", "select", "check"};
constexpr std::string_view kExpandActions[] = {"expand", "showmenu"};
constexpr std::string_view kCollapseActions[] = {"collapse"};
// Opens a closed list and closes an open one.
constexpr std::string_view kPopupToggleActions[] = {"expand or contract", "togglepopup", "open",
                                                    "press", "click", "activate"};
// Tells that an element with a popup opens it (without the EXPANDABLE state).
constexpr std::string_view kPopupActions[] = {"expand", "showmenu", "open", "press"};

std::vector<std::string> actions_of(AtspiAccessible* a) {
  AtspiLock lock;
  std::vector<std::string> names;
  GObjectPtr<AtspiAction> action(atspi_accessible_get_action_iface(a));
  if (action == nullptr) return names;
  GError* err = nullptr;
  const int n = atspi_action_get_n_actions(action.get(), &err);
  throw_if_error_naming(err, a, "actions");
  for (int i = 0; i < n; ++i) {
    std::string name = take_string(atspi_action_get_action_name(action.get(), i, &err));
    if (err != nullptr) {
      // A program may take actions away while they are read (GTK 4 as its
      // widget's state changes): the list ends where it now ends.
      GError* again = nullptr;
      const int now = atspi_action_get_n_actions(action.get(), &again);
      if (again == nullptr && now <= i) {
        g_error_free(err);
        break;
      }
      if (again != nullptr) g_error_free(again);
      throw_if_error_naming(err, a, "action name");
    }
    names.push_back(std::move(name));
  }
  return names;
}

// Runs the action `name` at `index`. Its answer may come late or not at all
// while the program works on it: that is no failure (change_calls.hpp).
void run_action(AtspiAccessible* a, int index, std::string_view name) {
  AtspiLock lock;
  GObjectPtr<AtspiAction> action(atspi_accessible_get_action_iface(a));
  if (action == nullptr) unsupported("invoke");
  const Change answer = change(a, "action", [&](GError** err) {
    return atspi_action_do_action(action.get(), index, err);
  });
  if (answer == Change::Refused) throw_refused(a, "the action \"" + std::string(name) + "\"");
}

// The index of the action named `wanted`: the one of that exact name, else
// one whose name differs only in case (toolkits differ in the case of their
// action names: GTK says "click", Qt "Press", "Toggle" and "ShowMenu"); -1
// when none.
int action_index(const std::vector<std::string>& names, std::string_view wanted) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == wanted) return static_cast<int>(i);
  }
  for (size_t i = 0; i < names.size(); ++i) {
    if (core::ascii_case_equal(names[i], wanted)) return static_cast<int>(i);
  }
  return -1;
}

// Runs the first of `wanted` that the element offers; false when none.
bool run_first_of(AtspiAccessible* a, ActionNames wanted) {
  AtspiLock lock;
  const std::vector<std::string> names = actions_of(a);
  for (std::string_view w : wanted) {
    if (const int i = action_index(names, w); i >= 0) {
      run_action(a, i, names[static_cast<size_t>(i)]);
      return true;
    }
  }
  return false;
}

bool has_any_action(AtspiAccessible* a, ActionNames wanted) {
  const std::vector<std::string> names = actions_of(a);
  for (std::string_view w : wanted) {
    if (action_index(names, w) >= 0) return true;
  }
  return false;
}

// --- selection -----------------------------------------------------------------------

GObjectPtr<AtspiSelection> selection_iface(AtspiAccessible* a) {
  return GObjectPtr<AtspiSelection>(atspi_accessible_get_selection_iface(a));
}

// The container whose Selection holds `item`, and the item's index there. The
// items of a combo box sit in a menu below it, and the combo box's own
// Selection counts them.
struct SelectionOwner {
  AccPtr container;
  int index = -1;
};
std::optional<SelectionOwner> selection_owner(AtspiAccessible* item) {
  AtspiLock lock;
  AccPtr p = elements::parent(item);
  if (p == nullptr) return std::nullopt;
  if (elements::is_container_of_windows(elements::role(p->get()))) return std::nullopt;
  if (elements::role(p->get()) == ATSPI_ROLE_MENU) {
    AccPtr gp = elements::parent(p->get());
    if (gp != nullptr && elements::role(gp->get()) == ATSPI_ROLE_COMBO_BOX &&
        selection_iface(gp->get()) != nullptr) {
      return SelectionOwner{gp, elements::index_in_parent(item)};
    }
  }
  if (selection_iface(p->get()) == nullptr) return std::nullopt;
  return SelectionOwner{p, elements::index_in_parent(item)};
}

// Containers whose children are the items a selection is made of. Some
// toolkits (Qt 5) give them no Selection interface; their items still carry
// the SELECTED state.
bool holds_selectable_items(int role) {
  return role == ATSPI_ROLE_LIST || role == ATSPI_ROLE_LIST_BOX || role == ATSPI_ROLE_TREE ||
         role == ATSPI_ROLE_TREE_TABLE || role == ATSPI_ROLE_TABLE;
}

std::vector<Element> children_selected_by_state(AtspiAccessible* container) {
  std::vector<Element> out;
  for (AccPtr& c : elements::children(container)) {
    try {
      if (elements::states(c->get()).has(ATSPI_STATE_SELECTED)) {
        out.push_back(Element::from_accessible(std::move(c)));
      }
    } catch (const core::ElementGone&) {
      // An item that went away meanwhile is not selected.
    }
  }
  return out;
}

std::vector<Element> selected_children(AtspiAccessible* container) {
  AtspiLock lock;
  std::vector<Element> out;
  GObjectPtr<AtspiSelection> sel = selection_iface(container);
  if (sel == nullptr) return out;
  GError* err = nullptr;
  const int n = atspi_selection_get_n_selected_children(sel.get(), &err);
  throw_if_error_naming(err, container, "selection");
  for (int i = 0; i < n; ++i) {
    AccPtr c = adopt_accessible(atspi_selection_get_selected_child(sel.get(), i, &err));
    throw_if_error_naming(err, container, "selected child");
    if (c != nullptr) out.push_back(Element::from_accessible(std::move(c)));
  }
  return out;
}

// The selected item of a combo box: its own Selection counts the items, some
// keep the selection on the menu of their items, and a combo box without
// the interface (Qt 5) marks the chosen item of its list SELECTED. None when
// the combo box has no such list.
std::optional<std::vector<Element>> combo_box_choice(AtspiAccessible* combo) {
  if (selection_iface(combo) != nullptr) {
    std::vector<Element> chosen = selected_children(combo);
    if (!chosen.empty()) return chosen;
  }
  for (const AccPtr& c : elements::children(combo)) {
    const int r = elements::role(c->get());
    if (r != ATSPI_ROLE_MENU && !holds_selectable_items(r)) continue;
    if (selection_iface(c->get()) != nullptr) return selected_children(c->get());
    return children_selected_by_state(c->get());
  }
  if (selection_iface(combo) != nullptr) return std::vector<Element>{};
  return std::nullopt;
}

// --- text and value --------------------------------------------------------------------

std::string format_number(double v) {
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15) {
    return std::to_string(static_cast<long long>(v));
  }
  // The shortest text that reads back as the same number, with a "." under
  // every locale (printf and strtod follow the script's LC_NUMERIC).
  std::array<char, 64> buf{};
  char* end = buf.data();
  for (int precision = 15; precision <= 17; ++precision) {
    end = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::general, precision).ptr;
    double back = 0;
    std::from_chars(buf.data(), end, back);
    if (back == v) break;
  }
  return std::string(buf.data(), end);
}

std::string text_of(AtspiAccessible* a, AtspiText* text) {
  GError* err = nullptr;
  const int count = atspi_text_get_character_count(text, &err);
  throw_if_error_naming(err, a, "text");
  std::string s = take_string(atspi_text_get_text(text, 0, count, &err));
  throw_if_error_naming(err, a, "text");
  return s;
}

// Text made of nothing but the characters that stand for embedded objects
// (U+FFFC) in the text of what holds them.
bool only_embedded_objects(std::string_view s) {
  constexpr std::string_view kObject = "\xEF\xBF\xBC";
  if (s.empty()) return false;
  for (; !s.empty(); s.remove_prefix(kObject.size())) {
    if (!s.starts_with(kObject)) return false;
  }
  return true;
}

// The text field of a combo box: an entry among its children.
std::optional<std::string> own_entry_text(AtspiAccessible* combo) {
  for (const AccPtr& c : elements::children(combo)) {
    if (GObjectPtr<AtspiEditableText>(atspi_accessible_get_editable_text_iface(c->get())) == nullptr) {
      continue;
    }
    if (GObjectPtr<AtspiText> text(atspi_accessible_get_text_iface(c->get())); text != nullptr) {
      return text_of(c->get(), text.get());
    }
  }
  return std::nullopt;
}

// LibreOffice (GTK 3) hides the toolkit's combo box, keeps it in the tree
// with its label and description, and shows in its place, in the same box,
// a widget of its own: an entry and the button that opens the list. The
// hidden combo box's own entry and menu stay empty. Where the entry shows,
// what it holds is the combo box's text; a combo box without an entry shows
// its choice on the button, in a cell that exports no text at all.
struct ReplacingFace {
  bool button = false;               // LibreOffice's own face: its button
  std::optional<std::string> entry;  // and the text of its entry, where one shows
};

ReplacingFace replacing_face(AtspiAccessible* combo) {
  ReplacingFace face;
  if (elements::states(combo).has(ATSPI_STATE_VISIBLE)) return face;
  AccPtr box = elements::parent(combo);
  if (box == nullptr) return face;
  for (const AccPtr& c : elements::children(box->get())) {
    AtspiAccessible* w = c->get();
    if (w == combo) continue;
    if (elements::role(w) == ATSPI_ROLE_TOGGLE_BUTTON) {
      face.button = true;
      continue;
    }
    if (GObjectPtr<AtspiEditableText>(atspi_accessible_get_editable_text_iface(w)) == nullptr) continue;
    const elements::States st = elements::states(w);
    if (!st.has(ATSPI_STATE_VISIBLE) || !st.has(ATSPI_STATE_SINGLE_LINE)) continue;
    if (GObjectPtr<AtspiText> text(atspi_accessible_get_text_iface(w)); text != nullptr) {
      face.entry = text_of(w, text.get());
    }
  }
  return face;
}

std::optional<std::string> replacing_entry_text(AtspiAccessible* combo) {
  ReplacingFace face = replacing_face(combo);
  return face.button ? std::move(face.entry) : std::nullopt;
}

// GTK 2's option menu, a combo box of GAIL's without a Selection, lends the
// label of its chosen item to its button. GAIL's Text of it keeps the text
// of the label that it read first, cut to the length of the one shown now
// ("Bon" for "IRC" after "Bonjour"); its characters one at a time are read
// from the label shown now. Its own action only pops its list up again.
bool gtk2_option_menu(AtspiAccessible* a) {
  return elements::role(a) == ATSPI_ROLE_COMBO_BOX && selection_iface(a) == nullptr &&
         elements::toolkit_name(a) == "GAIL";
}

// A label lent to an option menu is a choice's; beyond this length the rest
// is not asked for, a character a round trip.
constexpr int kMaxOptionCharacters = 1024;

std::string option_menu_text(AtspiAccessible* a, AtspiText* text) {
  GError* err = nullptr;
  const int count = std::min(atspi_text_get_character_count(text, &err), kMaxOptionCharacters);
  throw_if_error_naming(err, a, "text");
  std::u32string shown;
  for (int i = 0; i < count; ++i) {
    const guint c = atspi_text_get_character_at_offset(text, i, &err);
    throw_if_error_naming(err, a, "text");
    // A label that has grown shorter meanwhile ends there.
    if (c == 0) break;
    const bool scalar = c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
    shown.push_back(scalar ? static_cast<char32_t>(c) : U'\uFFFD');
  }
  return core::encode_utf8(shown);
}

// Bounds of the walk below a combo box for what its face shows: a GTK 4
// drop-down's item lies six levels down, among a dozen elements.
constexpr int kFaceDepth = 8;
constexpr int kFaceElements = 64;

// The labels of the item that a combo box shows on its face, where neither
// a Selection nor a list of its items tells its choice (GTK 4's drop-down).
// The item is a focusable element of its own on the combo box's button; the
// placeholder beside it for no choice ("(None)") is not in one. GTK 4 marks
// neither as showing, and keeps the item it showed last beside the
// placeholder: only an item never placed (0 by 0) tells that nothing is
// chosen, as in a drop-down made without a choice; one whose choice was
// cleared later still reads as that choice.
std::string face_item_text(AtspiAccessible* combo) {
  std::string text;
  int seen = 0;
  const auto walk = [&](const auto& self, AtspiAccessible* a, int depth, bool in_item) -> void {
    for (const AccPtr& c : elements::children(a)) {
      if (++seen > kFaceElements) return;
      AtspiAccessible* w = c->get();
      const int r = elements::role(w);
      if (r == ATSPI_ROLE_LABEL) {
        if (!in_item) continue;
        const std::optional<Rect> place = elements::extents(w);
        if (!place || place->width <= 0 || place->height <= 0) continue;
        const std::string label = elements::name(w);
        if (!label.empty()) text += (text.empty() ? "" : " ") + label;
        continue;
      }
      if (depth + 1 >= kFaceDepth) continue;
      const bool item = in_item || (r != ATSPI_ROLE_PUSH_BUTTON && r != ATSPI_ROLE_TOGGLE_BUTTON &&
                                    elements::states(w).has(ATSPI_STATE_FOCUSABLE));
      self(self, w, depth + 1, item);
    }
  };
  walk(walk, combo, 0, false);
  return text;
}

// What a combo box shows: the text of its entry when it has one, else the
// name of its selected item (its accessible name is no guide: GTK names a
// combo box of pictures after the picture's icon), else the item on its
// face, else nothing. Qt on Linux names a combo box after what it shows,
// its current text or its entry's, whatever accessible name it was given;
// its list's selection is no guide: Qt marks an item there only once the
// list has shown, and keeps marking the one chosen last in the list after
// its program has chosen another.
std::string combo_box_text(AtspiAccessible* combo) {
  if (elements::toolkit_name(combo) == "Qt") return elements::name(combo);
  if (std::optional<std::string> shown = replacing_entry_text(combo)) return *shown;
  if (std::optional<std::string> typed = own_entry_text(combo)) return *typed;
  const std::optional<std::vector<Element>> chosen = combo_box_choice(combo);
  if (chosen && !chosen->empty()) return elements::name(chosen->front());
  return chosen ? std::string() : face_item_text(combo);
}

// A cell of a GTK tree view column that shows several things (an icon and a
// name) holds a cell for each; its value is what they show, as its name is.
bool holds_cells(AtspiAccessible* a, int role) {
  return role == ATSPI_ROLE_TABLE_CELL && elements::child_count(a) > 0;
}

// Qt exports a label READ_ONLY and without a Text interface: the text it
// shows is its name. GTK's label tells the same text through a read-only
// Text interface; neither is a text that anyone sets.
bool label_without_text(AtspiAccessible* a, int role) {
  return role == ATSPI_ROLE_LABEL && elements::states(a).has(ATSPI_STATE_READ_ONLY) &&
         GObjectPtr<AtspiText>(atspi_accessible_get_text_iface(a)) == nullptr;
}

// GTK 4 names no item of its lists (a drop-down's choices, a combo row's):
// each lays out labels whose text is its name, as a person reads it, and
// what a person reads there is the choice's value too.
bool gtk4_list_item(AtspiAccessible* a, int role) {
  return role == ATSPI_ROLE_LIST_ITEM && elements::is_gtk4(a);
}

// An element whose value is its name, and read-only.
bool value_is_its_name(AtspiAccessible* a, int role) {
  return holds_cells(a, role) || label_without_text(a, role) || gtk4_list_item(a, role);
}

bool editable_read_only(AtspiAccessible* a) {
  elements::States st = elements::states(a);
  return st.has(ATSPI_STATE_READ_ONLY) || !st.has(ATSPI_STATE_EDITABLE);
}

// A number widget is read-only by its state: READ_ONLY, or neither ENABLED
// nor SENSITIVE (GTK 4 marks the widgets that take input SENSITIVE only).
bool number_read_only(AtspiAccessible* a) {
  const elements::States st = elements::states(a);
  return st.has(ATSPI_STATE_READ_ONLY) ||
         !(st.has(ATSPI_STATE_ENABLED) || st.has(ATSPI_STATE_SENSITIVE));
}

// A text field that the user can type into but that exports no
// EditableText: a browser's input field. Only keystrokes change its text.
bool typed_text_field(AtspiAccessible* a) {
  if (GObjectPtr<AtspiText>(atspi_accessible_get_text_iface(a)) == nullptr) return false;
  if (GObjectPtr<AtspiEditableText>(atspi_accessible_get_editable_text_iface(a)) != nullptr) {
    return false;
  }
  return !editable_read_only(a);
}

// --- expand and collapse ------------------------------------------------------------------

// A combo box or a submenu: expanded while its popup shows.
bool opens_popup(AtspiAccessible* a, int role) {
  if (role == ATSPI_ROLE_COMBO_BOX) return true;
  if (role != ATSPI_ROLE_MENU) return false;
  AccPtr p = elements::parent(a);
  return p != nullptr && (elements::role(p->get()) == ATSPI_ROLE_MENU_BAR ||
                          elements::role(p->get()) == ATSPI_ROLE_MENU);
}

// Shown, and placed somewhere on the screen: Qt marks the list of a closed
// combo box as showing, with empty extents.
bool on_screen(AtspiAccessible* a) {
  if (!elements::states(a).has(ATSPI_STATE_SHOWING)) return false;
  const std::optional<Rect> r = elements::extents(a);
  return r && r->width > 0 && r->height > 0;
}

bool popup_showing(AtspiAccessible* a) {
  for (const AccPtr& c : elements::children(a)) {
    const int r = elements::role(c->get());
    if (r == ATSPI_ROLE_MENU || r == ATSPI_ROLE_POPUP_MENU || r == ATSPI_ROLE_LIST ||
        r == ATSPI_ROLE_LIST_BOX || r == ATSPI_ROLE_WINDOW) {
      return on_screen(c->get());
    }
  }
  // A submenu's items are its own children.
  for (const AccPtr& c : elements::children(a)) {
    if (on_screen(c->get())) return true;
  }
  return false;
}

// The button of a combo box that opens its list with no action of its own:
// GTK 4's drop-down is a button that pops a list over the window, and marks
// that button PRESSED while the list shows (and the list is no child of the
// drop-down while it does not: GTK 4 marks nothing SHOWING). LibreOffice
// hides GTK's combo box and shows a button of its own beside it (see
// replacing_entry_text), CHECKED while the list it pops up shows. GTK 4's
// combo box holds such a button in a box of its own.
AccPtr popup_button(AtspiAccessible* combo) {
  const auto is_button = [](int r) { return r == ATSPI_ROLE_PUSH_BUTTON || r == ATSPI_ROLE_TOGGLE_BUTTON; };
  std::vector<AccPtr> held = elements::children(combo);
  std::vector<int> roles;
  roles.reserve(held.size());
  for (AccPtr& c : held) {
    roles.push_back(elements::role(c->get()));
    if (is_button(roles.back())) return std::move(c);
  }
  for (size_t i = 0; i < held.size(); ++i) {
    if (roles[i] != ATSPI_ROLE_PANEL) continue;
    for (AccPtr& c : elements::children(held[i]->get())) {
      if (is_button(elements::role(c->get()))) return std::move(c);
    }
  }
  if (elements::states(combo).has(ATSPI_STATE_VISIBLE)) return nullptr;
  AccPtr box = elements::parent(combo);
  if (box == nullptr) return nullptr;
  for (AccPtr& c : elements::children(box->get())) {
    if (elements::role(c->get()) == ATSPI_ROLE_TOGGLE_BUTTON) return std::move(c);
  }
  return nullptr;
}

bool button_pressed(AtspiAccessible* combo) {
  const AccPtr button = popup_button(combo);
  if (button == nullptr) return false;
  const elements::States st = elements::states(button->get());
  return st.has(ATSPI_STATE_PRESSED) || st.has(ATSPI_STATE_CHECKED);
}

// How a combo box or menu was opened or closed: by an action of its own, by
// the button that pops its list, or not at all.
enum class Toggled { No, Own, Button };

// Opens or closes a combo box or menu by its own action, else a combo box by
// the button that pops its list (GTK 4's drop-down has no action itself).
Toggled run_toggle_of(AtspiAccessible* a) {
  const auto toggle = [](AtspiAccessible* w) {
    return run_first_of(w, kPopupToggleActions);
  };
  const bool combo = elements::role(a) == ATSPI_ROLE_COMBO_BOX;
  // The action of a combo box that LibreOffice hides opens nothing that shows.
  const bool hidden = combo && !elements::states(a).has(ATSPI_STATE_VISIBLE);
  if (!hidden && toggle(a)) return Toggled::Own;
  if (!combo) return Toggled::No;
  const AccPtr button = popup_button(a);
  if (button != nullptr && toggle(button->get())) return Toggled::Button;
  return hidden && toggle(a) ? Toggled::Own : Toggled::No;
}

// How deep below a GTK 4 drop-down its list lies, in the popover that it
// adds to its children while the list shows.
constexpr int kPopoverListDepth = 5;

// The first list among what `a` holds, `depth` levels down at the most.
AccPtr list_below(AtspiAccessible* a, int depth) {
  for (AccPtr& c : elements::children(a)) {
    const int r = elements::role(c->get());
    if (holds_selectable_items(r)) return std::move(c);
    // The button that shows the choice holds no list: it is not read at
    // every look.
    if (r == ATSPI_ROLE_PUSH_BUTTON || r == ATSPI_ROLE_TOGGLE_BUTTON) continue;
    if (depth > 1) {
      if (AccPtr found = list_below(c->get(), depth - 1)) return found;
    }
  }
  return nullptr;
}

// The list that LibreOffice pops up for the box it shows in place of GTK's,
// in a window of its program: a table of the choices below a pane or two.
AccPtr list_in_own_window(AtspiAccessible* combo) {
  GObjectPtr<AtspiAccessible> program(atspi_accessible_get_application(combo, nullptr));
  if (program == nullptr) return nullptr;
  constexpr int kListDepth = 4;
  for (const AccPtr& w : elements::children(program.get())) {
    if (elements::role(w->get()) != ATSPI_ROLE_WINDOW || !elements::states(w->get()).has(ATSPI_STATE_SHOWING)) {
      continue;
    }
    if (AccPtr list = list_below(w->get(), kListDepth)) return list;
  }
  return nullptr;
}

// Bounds of the walk below the popover of GTK 4's combo box for its rows,
// which lie six levels down.
constexpr int kPopoverRowDepth = 8;
constexpr int kPopoverElements = 256;

// The rows of the list that GTK 4's combo box pops up, top to bottom: the
// widgets that the popover among its children lets focus (but the scrolled
// view that holds them), each a box of a cell view whose text GTK exports
// nowhere. None where the combo box holds no popover with such rows (a
// drop-down's list holds its items in a list).
std::vector<AccPtr> popover_rows(AtspiAccessible* combo) {
  std::vector<AccPtr> rows;
  int seen = 0;
  const auto walk = [&](const auto& self, AtspiAccessible* a, int depth) -> void {
    for (AccPtr& c : elements::children(a)) {
      if (++seen > kPopoverElements) return;
      const int r = elements::role(c->get());
      if (holds_selectable_items(r)) continue;
      if (r != ATSPI_ROLE_SCROLL_PANE && elements::states(c->get()).has(ATSPI_STATE_FOCUSABLE)) {
        rows.push_back(std::move(c));
        continue;
      }
      if (depth + 1 < kPopoverRowDepth) self(self, c->get(), depth + 1);
    }
  };
  for (const AccPtr& c : elements::children(combo)) {
    const int r = elements::role(c->get());
    if (r == ATSPI_ROLE_PUSH_BUTTON || r == ATSPI_ROLE_TOGGLE_BUTTON || r == ATSPI_ROLE_PANEL) continue;
    if (elements::on_popup_layer(c->get())) walk(walk, c->get(), 0);
  }
  return rows;
}

// The least wait for a list to show or go, for a command that allows a busy
// program less.
constexpr double kMinPopupWait = 2.0;

// GTK 4 answers its button's action before its list shows or goes, and a
// loaded program maps the popover that holds the list seconds after its
// button says pressed: the call waits until the button says so and, while
// it opens, until the list is among the drop-down's children (LibreOffice's
// hidden box: in a window of its own), as long as the command waits for a
// busy program. So what comes next finds the list as the call left it, at
// once once the program has done so.
void await_button(AtspiAccessible* combo, bool pressed) {
  const core::Deadline deadline(std::max(kMinPopupWait, reply_wait()));
  const auto done = [&] {
    if (button_pressed(combo) != pressed) return false;
    if (!pressed) return true;
    try {
      if (!elements::states(combo).has(ATSPI_STATE_VISIBLE)) return list_in_own_window(combo) != nullptr;
      return list_below(combo, kPopoverListDepth) != nullptr || !popover_rows(combo).empty();
    } catch (const core::ElementGone&) {
      // A popover that went while it was read is looked for again, in a
      // drop-down that is still there.
      elements::ensure_alive(combo);
      return false;
    }
  };
  while (!done() && !deadline.expired()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool expandable(AtspiAccessible* a, const elements::States& st, int role) {
  if (st.has(ATSPI_STATE_EXPANDABLE)) return true;
  if (opens_popup(a, role)) return true;
  return st.has(ATSPI_STATE_HAS_POPUP) && has_any_action(a, kPopupActions);
}

bool is_leaf_role(int r) {
  return r == ATSPI_ROLE_TREE_ITEM || r == ATSPI_ROLE_TABLE_CELL || r == ATSPI_ROLE_TABLE_ROW;
}

}  // namespace

PatternSupport pattern_support(const Element& e) {
  PatternSupport s;
  if (e.kind() == Element::Kind::Root) return s;
  if (e.kind() == Element::Kind::Window) {
    if (!is_alive(e)) throw core::ElementGone("the window no longer exists");
    s.window = s.transform = true;
    return s;
  }
  AtspiAccessible* a = e.accessible()->get();
  AtspiLock lock;
  const int role = elements::role(a);
  const elements::States st = elements::states(a);
  s.toggle = toggles(role, st);
  s.selection_item =
      st.has(ATSPI_STATE_SELECTABLE) || is_radio_role(role) || selection_owner(a).has_value();
  s.selection = selection_iface(a) != nullptr || holds_selectable_items(role);
  s.value = GObjectPtr<AtspiText>(atspi_accessible_get_text_iface(a)) != nullptr ||
            GObjectPtr<AtspiValue>(atspi_accessible_get_value_iface(a)) != nullptr ||
            role == ATSPI_ROLE_COMBO_BOX || value_is_its_name(a, role);
  s.expand_collapse = expandable(a, st, role);
  s.invoke = !actions_of(a).empty();
  s.window = s.transform = elements::is_top_level(a);
  return s;
}

// --- toggle -------------------------------------------------------------------------------

int toggle_state(const Element& e) {
  AtspiAccessible* a = accessible_or_unsupported(e, "toggle");
  AtspiLock lock;
  const elements::States st = elements::states(a);
  if (!toggle_readable(elements::role(a), st)) unsupported("toggle");
  if (st.has(ATSPI_STATE_INDETERMINATE)) return 2;
  return st.has(ATSPI_STATE_CHECKED) ? 1 : 0;
}

void toggle(const Element& e) {
  AtspiAccessible* a = accessible_or_unsupported(e, "toggle");
  AtspiLock lock;
  if (!toggles(elements::role(a), elements::states(a))) unsupported("toggle");
  if (!run_first_of(a, kToggleActions)) unsupported("toggle");
}

// --- selection item -------------------------------------------------------------------------

bool is_selected(const Element& e) {
  AtspiAccessible* a = accessible_or_unsupported(e, "selection item");
  AtspiLock lock;
  const elements::States st = elements::states(a);
  const int role = elements::role(a);
  if (is_radio_role(role)) return st.has(ATSPI_STATE_CHECKED);
  if (st.has(ATSPI_STATE_SELECTED)) return true;
  if (auto owner = selection_owner(a)) {
    GObjectPtr<AtspiSelection> sel = selection_iface(owner->container->get());
    GError* err = nullptr;
    const gboolean selected = atspi_selection_is_child_selected(sel.get(), owner->index, &err);
    throw_if_error_naming(err, a, "selection");
    return selected;
  }
  if (!st.has(ATSPI_STATE_SELECTABLE)) unsupported("selection item");
  return false;
}

void select(const Element& e) {
  AtspiAccessible* a = accessible_or_unsupported(e, "selection item");
  AtspiLock lock;
  if (!is_radio_role(elements::role(a))) {
    // A cell of a list view stands for its row. Its "activate" action is the
    // row's double click (a dialog's OK, say), so the table selects it.
    if (select_row_of_cell(a)) return;
    if (auto owner = selection_owner(a)) {
      GObjectPtr<AtspiSelection> sel = selection_iface(owner->container->get());
      const Change answer = change(a, "select", [&](GError** err) {
        return atspi_selection_select_child(sel.get(), owner->index, err);
      });
      if (answer != Change::Refused) return;
    }
    // Without a container that selects it, the item's own action does; that
    // action toggles (Qt), so an item already selected is left as it is.
    if (elements::states(a).has(ATSPI_STATE_SELECTED)) return;
  } else if (elements::states(a).has(ATSPI_STATE_CHECKED)) {
    // A radio button that is on stays on; Chromium's action for it then is
    // "uncheck".
    return;
  }
  if (!run_first_of(a, kSelectActions)) unsupported("selection item");
}

std::vector<Element> selection(const Element& e) {
  AtspiAccessible* a = accessible_or_unsupported(e, "selection");
  AtspiLock lock;
  if (auto rows = selected_row_items(e)) return *rows;
  if (elements::role(a) == ATSPI_ROLE_COMBO_BOX) {
    if (auto chosen = combo_box_choice(a)) return *chosen;
  }
  if (selection_iface(a) == nullptr) {
    if (!holds_selectable_items(elements::role(a))) unsupported("selection");
    return children_selected_by_state(a);
  }
  return selected_children(a);
}

// --- value ------------------------------------------------------------------------------------

std::string value(const Element& e) {
  AtspiAccessible* a = accessible_or_unsupported(e, "value");
  AtspiLock lock;
  if (GObjectPtr<AtspiText> text(atspi_accessible_get_text_iface(a)); text != nullptr) {
    if (gtk2_option_menu(a)) return option_menu_text(a, text.get());
    std::string s = text_of(a, text.get());
    // Chromium gives a <select> the text of what it holds: its list, as an
    // embedded object. What it shows is its chosen option.
    if (only_embedded_objects(s) && elements::role(a) == ATSPI_ROLE_COMBO_BOX) return combo_box_text(a);
    return s;
  }
  if (GObjectPtr<AtspiValue> val(atspi_accessible_get_value_iface(a)); val != nullptr) {
    GError* err = nullptr;
    const double v = atspi_value_get_current_value(val.get(), &err);
    throw_if_error_naming(err, a, "value");
    return format_number(v);
  }
  const int role = elements::role(a);
  if (role == ATSPI_ROLE_COMBO_BOX) return combo_box_text(a);
  if (value_is_its_name(a, role)) return name(e);
  unsupported("value");
}

std::optional<Element> list_only_choice_button(const Element& e) {
  if (e.kind() != Element::Kind::Accessible) return std::nullopt;
  AtspiAccessible* a = e.accessible()->get();
  AtspiLock lock;
  if (elements::role(a) != ATSPI_ROLE_COMBO_BOX) return std::nullopt;
  const ReplacingFace face = replacing_face(a);
  if (!face.button || face.entry || !combo_box_text(a).empty()) return std::nullopt;
  if (AccPtr button = popup_button(a)) return Element::from_accessible(std::move(button));
  return std::nullopt;
}

std::optional<Element> combo_box_opened_by(const Element& e) {
  if (e.kind() != Element::Kind::Accessible) return std::nullopt;
  AtspiAccessible* a = e.accessible()->get();
  AtspiLock lock;
  const int r = elements::role(a);
  if (r != ATSPI_ROLE_PUSH_BUTTON && r != ATSPI_ROLE_TOGGLE_BUTTON) return std::nullopt;
  AccPtr holder = elements::parent(a);
  if (holder == nullptr) return std::nullopt;
  const auto opens = [&](AtspiAccessible* combo) {
    const AccPtr button = popup_button(combo);
    return button != nullptr && button->get() == a;
  };
  if (elements::role(holder->get()) == ATSPI_ROLE_PANEL) {
    // GTK 4's combo box holds its button in a box of its own.
    if (AccPtr combo = elements::parent(holder->get());
        combo != nullptr && elements::role(combo->get()) == ATSPI_ROLE_COMBO_BOX && opens(combo->get())) {
      return Element::from_accessible(std::move(combo));
    }
  }
  if (elements::role(holder->get()) == ATSPI_ROLE_COMBO_BOX && opens(holder->get())) {
    return Element::from_accessible(std::move(holder));
  }
  for (AccPtr& c : elements::children(holder->get())) {
    if (elements::role(c->get()) == ATSPI_ROLE_COMBO_BOX && opens(c->get())) {
      return Element::from_accessible(std::move(c));
    }
  }
  return std::nullopt;
}

bool choice_text_untold(const Element& e) {
  if (e.kind() != Element::Kind::Accessible) return false;
  AtspiAccessible* a = e.accessible()->get();
  AtspiLock lock;
  if (elements::role(a) != ATSPI_ROLE_COMBO_BOX) return false;
  bool button = false;
  for (const AccPtr& c : elements::children(a)) {
    if (elements::role(c->get()) != ATSPI_ROLE_PANEL) continue;
    for (const AccPtr& w : elements::children(c->get())) {
      const int r = elements::role(w->get());
      if (r == ATSPI_ROLE_TEXT || r == ATSPI_ROLE_ENTRY) return false;
      button = button || r == ATSPI_ROLE_PUSH_BUTTON || r == ATSPI_ROLE_TOGGLE_BUTTON;
    }
  }
  return button;
}

bool is_read_only(const Element& e) {
  AtspiAccessible* a = accessible_or_unsupported(e, "value");
  AtspiLock lock;
  const bool editable_text =
      GObjectPtr<AtspiEditableText>(atspi_accessible_get_editable_text_iface(a)) != nullptr;
  if (editable_text && !editable_read_only(a)) return false;
  if (GObjectPtr<AtspiValue>(atspi_accessible_get_value_iface(a)) != nullptr) {
    return number_read_only(a);
  }
  if (editable_text) return true;
  if (GObjectPtr<AtspiText>(atspi_accessible_get_text_iface(a)) != nullptr) {
    return !typed_text_field(a);
  }
  const int role = elements::role(a);
  if (role == ATSPI_ROLE_COMBO_BOX || value_is_its_name(a, role)) return true;
  unsupported("value");
}

bool takes_typed_text(const Element& e) {
  if (e.kind() != Element::Kind::Accessible) return false;
  AtspiLock lock;
  return typed_text_field(e.accessible()->get());
}

bool takes_text_contents(const Element& e) {
  if (e.kind() != Element::Kind::Accessible) return false;
  AtspiAccessible* a = e.accessible()->get();
  AtspiLock lock;
  return GObjectPtr<AtspiValue>(atspi_accessible_get_value_iface(a)) == nullptr &&
         GObjectPtr<AtspiEditableText>(atspi_accessible_get_editable_text_iface(a)) != nullptr &&
         !editable_read_only(a);
}

void set_value(const Element& e, const std::string& v) {
  AtspiAccessible* a = accessible_or_unsupported(e, "value");
  AtspiLock lock;
  // A number widget (a spin button, a slider) takes the number its program
  // uses through its Value. The text that GTK's spin buttons and Qt 5's
  // spin boxes also let edit is only what they show: GTK takes it as the
  // number once the user confirms it, and a program that reads the number
  // before (a preferences page) keeps the old one under the new text.
  GObjectPtr<AtspiValue> val(atspi_accessible_get_value_iface(a));
  GObjectPtr<AtspiEditableText> edit(atspi_accessible_get_editable_text_iface(a));
  if (val == nullptr && edit != nullptr) {
    if (editable_read_only(a)) throw core::Unsupported("the element is read-only");
    const Change answer = change(a, "set value", [&](GError** err) {
      return atspi_editable_text_set_text_contents(edit.get(), v.c_str(), err);
    });
    if (answer == Change::Refused) throw_refused(a, "the new text");
    return;
  }
  if (val != nullptr) {
    if (number_read_only(a)) throw core::Unsupported("the element is read-only");
    // A person types into a field that shows a unit ("12 pt") the number
    // with that unit, and its marks as it writes them ("1,234.5"): its text
    // is read only for a number with marks or followed by more.
    const double number = number_for_field(v, [&] {
      FieldShows shows;
      if (GObjectPtr<AtspiText> text(atspi_accessible_get_text_iface(a)); text != nullptr) {
        shows.text = text_of(a, text.get());
      }
      GError* err = nullptr;
      const double held = atspi_value_get_current_value(val.get(), &err);
      if (err == nullptr) shows.number = held;
      g_clear_error(&err);
      return shows;
    });
    const Change answer = change(a, "set value", [&](GError** err) {
      return atspi_value_set_current_value(val.get(), number, err);
    });
    if (answer == Change::Refused) throw_refused(a, "the new value");
    return;
  }
  if (typed_text_field(a)) {
    throw core::Unsupported("the field takes its text only from real input (typing)");
  }
  if (GObjectPtr<AtspiText>(atspi_accessible_get_text_iface(a)) != nullptr ||
      value_is_its_name(a, elements::role(a))) {
    throw core::Unsupported("the element is read-only");
  }
  unsupported("value");
}

// --- expand / collapse ----------------------------------------------------------------------------

int expand_collapse_state(const Element& e) {
  AtspiAccessible* a = accessible_or_unsupported(e, "expand collapse");
  AtspiLock lock;
  const elements::States st = elements::states(a);
  const int role = elements::role(a);
  if (st.has(ATSPI_STATE_EXPANDED)) return 1;
  if (st.has(ATSPI_STATE_EXPANDABLE)) return 0;
  if (opens_popup(a, role)) {
    return popup_showing(a) || (role == ATSPI_ROLE_COMBO_BOX && button_pressed(a)) ? 1 : 0;
  }
  if (expandable(a, st, role)) return 0;
  if (is_leaf_role(role)) return 3;
  unsupported("expand collapse");
}

namespace {

// The work of expand() and collapse() under the AT-SPI lock; how the list
// was toggled, where the call waits for it with the lock released.
Toggled open_list(const Element& e, AtspiAccessible* a) {
  AtspiLock lock;
  const int state = expand_collapse_state(e);
  if (state == 1) return Toggled::No;
  if (state == 3) throw core::Unsupported("a leaf element cannot expand");
  if (run_first_of(a, kExpandActions)) return Toggled::Own;
  // Swing's combo box: its list's own toggle.
  const Toggled toggled = run_toggle_of(a);
  if (toggled == Toggled::No) unsupported("expand collapse");
  return toggled;
}

Toggled close_list(const Element& e, AtspiAccessible* a) {
  AtspiLock lock;
  const int state = expand_collapse_state(e);
  if (state == 0) return Toggled::No;
  if (state == 3) throw core::Unsupported("a leaf element cannot collapse");
  if (run_first_of(a, kCollapseActions)) return Toggled::Own;
  if (gtk2_option_menu(a)) {
    throw core::Unsupported("the list of a GTK 2 option menu closes only on a choice or on Escape");
  }
  if (elements::role(a) == ATSPI_ROLE_MENU) {
    // Clicking an open submenu opens it again; taking it out of its bar's
    // or parent menu's selection closes it.
    if (auto owner = selection_owner(a)) {
      GObjectPtr<AtspiSelection> sel = selection_iface(owner->container->get());
      const Change deselected = change(a, "collapse", [&](GError** err) {
        return atspi_selection_deselect_child(sel.get(), owner->index, err);
      });
      if (deselected != Change::Refused && !popup_showing(a)) return Toggled::Own;
      const Change cleared = change(a, "collapse", [&](GError** err) {
        return atspi_selection_clear_selection(sel.get(), err);
      });
      if (cleared != Change::Refused) return Toggled::Own;
    }
  }
  const Toggled toggled = run_toggle_of(a);
  if (toggled == Toggled::No) unsupported("expand collapse");
  return toggled;
}

}  // namespace

void expand(const Element& e) {
  AtspiAccessible* a = accessible_or_unsupported(e, "expand collapse");
  if (open_list(e, a) == Toggled::Button) await_button(a, true);
}

void collapse(const Element& e) {
  AtspiAccessible* a = accessible_or_unsupported(e, "expand collapse");
  if (close_list(e, a) == Toggled::Button) await_button(a, false);
}

// The list that a combo box shows in a window of its own while it is open,
// outside the combo box (list_in_own_window). Only for a combo box opened
// by a button beside it.
std::optional<Element> shown_list(const Element& e) {
  AtspiAccessible* a = accessible_or_unsupported(e, "expand collapse");
  AtspiLock lock;
  if (elements::role(a) != ATSPI_ROLE_COMBO_BOX || elements::states(a).has(ATSPI_STATE_VISIBLE) ||
      !button_pressed(a)) {
    return std::nullopt;
  }
  if (AccPtr list = list_in_own_window(a)) return Element::from_accessible(std::move(list));
  return std::nullopt;
}

namespace {

// The rows of the list that an open GTK 4 combo box pops up (popover_rows);
// none for any other element.
std::optional<std::vector<Element>> popover_choices(const Element& e) {
  if (e.kind() != Element::Kind::Accessible) return std::nullopt;
  AtspiAccessible* a = e.accessible()->get();
  AtspiLock lock;
  if (elements::role(a) != ATSPI_ROLE_COMBO_BOX || !elements::states(a).has(ATSPI_STATE_VISIBLE) ||
      !button_pressed(a)) {
    return std::nullopt;
  }
  std::vector<AccPtr> rows = popover_rows(a);
  if (rows.empty()) return std::nullopt;
  std::vector<Element> choices;
  choices.reserve(rows.size());
  for (AccPtr& row : rows) choices.push_back(Element::from_accessible(std::move(row)));
  return choices;
}

// A separator row of a shown list: LibreOffice draws its line in a row of
// the list's table, named nothing and a few pixels high, that a person
// cannot choose; it names every choice it lists. Placed nowhere (scrolled
// out of the list), a row named nothing is taken for one as well.
bool separator_row(AtspiAccessible* row, int text_height) {
  if (!elements::name(row).empty()) return false;
  const std::optional<Rect> r = elements::extents(row);
  return !r || r->height <= 0 || r->height * 2 < text_height;
}

}  // namespace

std::optional<std::vector<Element>> shown_choices(const Element& e) {
  if (auto rows = popover_choices(e)) return rows;
  const std::optional<Element> list = shown_list(e);
  if (!list) return std::nullopt;
  std::optional<std::vector<Element>> rows = row_items(*list);
  if (!rows) rows = std::vector<Element>{};
  AtspiLock lock;
  std::vector<Element> choices;
  // The height of a line of text in the list: its first named row's, where
  // that row shows.
  int text_height = 0;
  for (Element& row : *rows) {
    if (row.kind() != Element::Kind::Accessible) continue;
    AtspiAccessible* a = row.accessible()->get();
    try {
      if (elements::role(a) == ATSPI_ROLE_TABLE_COLUMN_HEADER) continue;
      if (text_height == 0 && !elements::name(a).empty()) {
        if (const std::optional<Rect> r = elements::extents(a)) text_height = r->height;
      }
    } catch (const core::ElementGone&) {
      continue;
    }
    choices.push_back(std::move(row));
  }
  std::erase_if(choices, [&](const Element& row) {
    try {
      return separator_row(row.accessible()->get(), text_height);
    } catch (const core::ElementGone&) {
      return true;
    }
  });
  return choices;
}

// --- invoke and actions --------------------------------------------------------------------------

void invoke(const Element& e) {
  AtspiAccessible* a = accessible_or_unsupported(e, "invoke");
  AtspiLock lock;
  const std::vector<std::string> names = actions_of(a);
  if (names.empty()) {
    elements::ensure_alive(a);
    unsupported("invoke");
  }
  run_action(a, 0, names.front());
}

std::vector<std::string> action_names(const Element& e) {
  if (e.kind() != Element::Kind::Accessible) return {};
  AtspiLock lock;
  std::vector<std::string> names = actions_of(e.accessible()->get());
  if (names.empty()) elements::ensure_alive(e.accessible()->get());
  return names;
}

bool has_action(const Element& e, std::string_view action_name) {
  if (e.kind() != Element::Kind::Accessible) return false;
  AtspiLock lock;
  return action_index(actions_of(e.accessible()->get()), action_name) >= 0;
}

void do_action(const Element& e, const std::string& action_name) {
  AtspiAccessible* a = accessible_or_unsupported(e, "invoke");
  AtspiLock lock;
  const std::vector<std::string> names = actions_of(a);
  if (const int i = action_index(names, action_name); i >= 0) {
    run_action(a, i, names[static_cast<size_t>(i)]);
    return;
  }
  elements::ensure_alive(a);
  std::string offered;
  for (const auto& n : names) offered += (offered.empty() ? "" : ", ") + n;
  throw core::Unsupported("the element has no action \"" + action_name + "\"" +
                          (offered.empty() ? std::string(" (it has none)")
                                           : " (it has: " + offered + ")"));
}

}  // namespace qv::desktop::elements
