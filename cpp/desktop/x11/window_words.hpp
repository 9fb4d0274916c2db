#pragma once
// How error texts name what lies on the screen: a rectangle, a child of the
// root as a program shows it, a modal dialog. Every refusal of real input
// that names what was in its way writes them so.
#include <string>

#include "desktop/rect.hpp"
#include "desktop/x11/modal_windows.hpp"
#include "desktop/x11/window_at_point.hpp"

namespace qv::desktop::x11 {

// A rectangle: "(10, 20, 80x30)".
std::string rect_words(const Rect& r);

// A child of the root: `the popup window "Menu" of process 4321
// (401, 120, 160x80)`; one that shows nothing (InputOnly): `an input-only
// window without a title of process 4321 (0, 0, 1x1)`.
std::string window_words(const TopWindow& t);

// A modal dialog: `the modal dialog "Question" of process 4321
// (401, 120, 160x80)`.
std::string dialog_words(const ModalDialog& d);

}  // namespace qv::desktop::x11
