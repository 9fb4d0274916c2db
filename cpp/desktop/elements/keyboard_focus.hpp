#pragma once
// The widget of a window that holds the keyboard focus, read from the FOCUSED
// states of its toolkit, which marks more widgets than the one that gets the
// keys:
//  - Qt marks the current item of every list, table and tab bar FOCUSED
//    wherever the focus is, and never the view itself;
//  - a browser's page (Chromium's, a Qt web view's) keeps its field FOCUSED
//    after the browser gave the focus to its own widgets (Ctrl+L to the
//    address bar): the page is not told that it lost the keyboard.
// So an item counts only inside the widget that holds the focus, or where no
// other widget is FOCUSED; and a widget inside a web document only where no
// widget outside one is. The keyboard commands (whether an element holds the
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

// Whether a widget of the window holds the focus that is neither inside the
// element nor in `chain` (the element and its ancestors, as
// self_and_ancestors gives them, whose focus a Qt widget holds for the focus
// proxy inside it). In a toolkit without the AT-SPI Collection interface (Qt,
// GTK 4) the widgets are read one at a time, at most 400 of them, and the
// rows of lists, trees and tables are passed over.
bool focus_elsewhere(const std::vector<AccPtr>& chain);

// The widget of `window` that holds the focus; null where none is marked.
AccPtr focus_holder(AtspiAccessible* window);

// The widget that holds the keyboard focus, in the top-level window that X
// sends key events to (x11/input_focus.hpp); that window where none of its
// widgets is marked or it exports none; none where key events go to no
// client window.
std::optional<Element> focused_element();

}  // namespace qv::desktop::elements
