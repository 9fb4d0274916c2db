#pragma once
// The widget of a program that holds the keyboard focus. Its toolkit says so
// in two ways: it announces each change (focus_events.hpp), and it marks
// widgets FOCUSED. The announcements decide: marks are left where the
// toolkit forgot to clear them, and set on more widgets than the one that
// gets the keys:
//  - Qt marks the current item of every list, table and tab bar FOCUSED
//    wherever the focus is, and never the view itself, and announces the
//    item taking the focus whenever the current row changes, the keyboard
//    in the view or not (Kate's document list); it marks every widget
//    whose focus proxy holds the focus (kwrite's status bar buttons, whose
//    proxy is the editor);
//  - GTK 3 leaves the mark on a widget of a pane hidden while it had the
//    focus (atril's thumbnails);
//  - a browser's page (Chromium's, a Qt web view's) keeps its field FOCUSED
//    after the browser gave the focus to its own widgets (Ctrl+L to the
//    address bar): the page is not told that it lost the keyboard.
// The announcements are read as a whole (focus_events.hpp: a program may
// announce two widgets taking the focus, or one that loses it again without
// a word), checked against the marks: the widget that holds the focus is
// one the program announced that is still FOCUSED. The marks alone are read
// only for a program that announced nothing since the process listens, or
// none of whose announced widgets is FOCUSED still. The keyboard commands (whether an element holds the
// focus) and GetFocusedControl (which widget holds it) read it alike.
#include <memory>
#include <optional>
#include <vector>

#include "desktop/elements/element.hpp"

typedef struct _AtspiAccessible AtspiAccessible;

namespace qv::desktop::elements {

using AccPtr = std::shared_ptr<const AccessibleRef>;

// `a` and its parents up to its window (the last), nearest first.
std::vector<AccPtr> self_and_ancestors(AtspiAccessible* a);

// The FOCUSED objects below `a`, in tree order; the first only where the
// toolkit has no Collection and they are sought one object at a time.
std::vector<AccPtr> focused_below(AtspiAccessible* a);

// Where the program of an element says its keyboard focus is, by its
// announcements, for `chain` (the element and its ancestors, as
// self_and_ancestors gives them). Reads a few messages: a ping of the
// program, the states of the widgets it named last, and the parents of the
// widget that holds the focus up to the element's own where that is not in
// `chain`.
enum class FocusPlace {
  Inside,     // on the element or a widget inside it, or on the widget
              // that draws it, for a Qt view of rows that is no widget
              // (Dolphin's view of files)
  Around,     // on a widget the element lies in: Qt's focus proxies (an
              // editable combo box holds the focus that its text field gets)
  Elsewhere,  // on another widget, or it left the program's widgets
  Unknown,    // nothing announced since the process listens, or nothing
              // announced holds the focus now and the marks must say
};
FocusPlace focus_place(const std::vector<AccPtr>& chain);

// What the program of `a` announced: whether anything that tells (as
// focus_place's Unknown), and the widget that holds the focus by it (null
// where the focus left its widgets, or the widget went away).
struct Announced {
  bool heard = false;
  AccPtr holder;
};
Announced announced_focus_of(AtspiAccessible* a);

// The widget of `window` that holds the focus; null where none is marked.
AccPtr focus_holder(AtspiAccessible* window);

// The widget that holds the keyboard focus, in the top-level window that X
// sends key events to (x11/input_focus.hpp): the one its program announced
// last, where that lies in the window; the window itself where the
// announced focus lies elsewhere or the window exports no widgets; by the
// marks (focus_holder) where the program announced nothing. None where key
// events go to no client window.
std::optional<Element> focused_element();

}  // namespace qv::desktop::elements
