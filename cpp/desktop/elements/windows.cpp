/*
 * Carries window actions and questions about a window's state from an element to the X11 layer.
 * Each function looks up the element's window id afresh and, when it is 0, answers false without
 * calling that layer; otherwise the layer's own answer is passed on. A false therefore does not
 * tell a missing window from an action not done or a state not held. Nothing is remembered between
 * calls.
 */
#include "desktop/elements/windows.hpp"

#include "desktop/x11/windows.hpp"

namespace qv::desktop::elements {
namespace {

// The calls without a wait of their own give the window manager this long
// to carry them out once it has answered.
constexpr double kDefaultWait = 1.0;

}  // namespace

// The caller's wait_s goes to the X11 call unchanged, as in set_topmost, move and resize; show,
// hide, maximize, minimize and restore use kDefaultWait.
bool set_active(const Element& e, double wait_s, const core::InterruptCheck& check) {
  const WindowId id = native_window_handle(e);
  return id != 0 && x11::activate(id, wait_s, check);
}

bool show(const Element& e, const core::InterruptCheck& check) {
  const WindowId id = native_window_handle(e);
  return id != 0 && x11::map_window(id, kDefaultWait, check);
}

// Unlike show, takes no interrupt check, so a caller has none to pass for this wait.
bool hide(const Element& e) {
  const WindowId id = native_window_handle(e);
  return id != 0 && x11::unmap_window(id, kDefaultWait);
}

bool maximize(const Element& e, const core::InterruptCheck& check) {
  const WindowId id = native_window_handle(e);
  return id != 0 && x11::maximize(id, kDefaultWait, check);
}

bool minimize(const Element& e, const core::InterruptCheck& check) {
  const WindowId id = native_window_handle(e);
  return id != 0 && x11::minimize(id, kDefaultWait, check);
}

bool restore(const Element& e, const core::InterruptCheck& check) {
  const WindowId id = native_window_handle(e);
  return id != 0 && x11::restore(id, kDefaultWait, check);
}

// False for an element without a window too, so it does not prove that a window exists in its
// normal size.
bool is_maximized(const Element& e) {
  const WindowId id = native_window_handle(e);
  return id != 0 && x11::is_maximized(id);
}

bool is_minimized(const Element& e) {
  const WindowId id = native_window_handle(e);
  return id != 0 && x11::is_minimized(id);
}

bool is_topmost(const Element& e) {
  const WindowId id = native_window_handle(e);
  return id != 0 && x11::is_above(id);
}

bool is_managed(const Element& e) {
  const WindowId id = native_window_handle(e);
  return id != 0 && x11::is_managed_window(id);
}

bool set_topmost(const Element& e, bool topmost, double wait_s,
                 const core::InterruptCheck& check) {
  const WindowId id = native_window_handle(e);
  return id != 0 && x11::set_above(id, topmost, wait_s, check);
}

bool move(const Element& e, int x, int y, double wait_s, const core::InterruptCheck& check) {
  const WindowId id = native_window_handle(e);
  return id != 0 && x11::move(id, x, y, wait_s, check);
}

bool resize(const Element& e, int width, int height, double wait_s,
            const core::InterruptCheck& check) {
  const WindowId id = native_window_handle(e);
  return id != 0 && x11::resize(id, width, height, wait_s, check);
}

// Hands over the id alone: neither a wait nor an interrupt check goes with it.
bool close(const Element& e) {
  const WindowId id = native_window_handle(e);
  return id != 0 && x11::close(id);
}

}  // namespace qv::desktop::elements
