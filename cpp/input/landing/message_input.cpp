/*
 * Delivers pointer and key input to one X window as synthetic events and turns to AT-SPI where the
 * window selects no such events or plain text can go straight into the element. Pointer events
 * descend to the child window under the point that listens for them, while key events go to the
 * given window itself. A whole click first settles which window shows the element, then translates
 * the point, probes for a listener and sends either events or an accessible action. Key text tries
 * insertion at the caret first, then settles focus, input method and borrowed keys before the
 * first stroke goes out. X calls run under a display lock with an error trap, so a window that
 * vanishes surfaces as core::ElementGone.
 */
#include "input/landing/message_input.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <atspi/atspi.h>

#include <cstdio>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>

#include "core/errors.hpp"
#include "core/utf8.hpp"
#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/atspi_handles.hpp"
#include "desktop/elements/element.hpp"
#include "desktop/elements/patterns.hpp"
#include "desktop/x11/display.hpp"
#include "desktop/x11/input_focus.hpp"
#include "desktop/x11/properties.hpp"
#include "input/landing/element_focus.hpp"
#include "input/methods/input_method.hpp"
#include "input/landing/key_routing.hpp"
#include "input/keys/key_text.hpp"
#include "input/typing/keyboard.hpp"
#include "input/keys/keyboard_map.hpp"
#include "input/pointer/pointer_buttons.hpp"
#include "input/landing/text_insertion.hpp"

namespace qv::input {

namespace {

using desktop::WindowId;
using desktop::x11::DisplayLock;
using desktop::x11::ErrorTrap;

// Hexadecimal, the form in which X tools print window ids: 255 becomes "0xff". The buffer of 32
// holds the 18 characters of the longest 64-bit value and its terminator.
std::string window_text(WindowId w) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(w));
  return buf;
}

void require_window(WindowId w) {
  if (w == 0) {
    throw core::NotFound("the element has no native window to send input messages to");
  }
}

[[noreturn]] void window_gone(WindowId w) {
  throw core::ElementGone("the window " + window_text(w) + " no longer exists");
}

// The window at a point of `w` that receives an event of `mask`: starting
// from the deepest child window there, the first up to `w` itself that a
// client listens on for it; with the point in its coordinates.
struct Receiver {
  Window window = 0;
  // Relative to `window`, not to the window the search began at, so they can go into the event as
  // they are.
  int x = 0, y = 0;
};

// Works in two passes: down from `w` to the deepest child at the point, keeping each window with
// its translated point, then back up until one has a listener. X errors are left to the caller's
// trap, so the caller has to check it before it reads an empty answer as "nobody listens".
std::optional<Receiver> receiver(Display* dpy, Window w, int x, int y, long mask) {
  std::vector<Receiver> path{{w, x, y}};
  for (;;) {
    // Taken afresh in each round, because the push_back below may move the vector's storage and
    // leave an older reference dangling.
    const Receiver& last = path.back();
    Window child = 0;
    int cx = 0, cy = 0;
    // Translating from a window to itself changes no coordinates; the call is made for `child`,
    // the mapped child that contains the point, or None at the bottom of the tree.
    if (!XTranslateCoordinates(dpy, last.window, last.window, last.x, last.y, &cx, &cy, &child) ||
        child == None) {
      break;
    }
    Window unused = 0;
    if (!XTranslateCoordinates(dpy, last.window, child, last.x, last.y, &cx, &cy, &unused)) break;
    path.push_back({child, cx, cy});
  }
  // Deepest first, as X itself looks for the window of a real pointer event. With w > a > b under
  // the point and listeners on w and a, the answer is a.
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    XWindowAttributes attrs{};
    // A child may be destroyed between the two passes; its ancestors can still take the event.
    if (!XGetWindowAttributes(dpy, it->window, &attrs)) continue;
    // all_event_masks joins the selections of all clients, so a listener from any program counts.
    // One shared bit is enough: a combined press and release mask matches a window that selects
    // just one of them.
    if (attrs.all_event_masks & mask) return *it;
  }
  return std::nullopt;
}

struct Frame {
  Window root = 0;
  // The point on the root window, which X events carry beside the window's own coordinates.
  int x_root = 0, y_root = 0;
};

// The root of the window's own screen: X translates no point between two.
Window root_of(Display* dpy, Window w) {
  const auto place = desktop::x11::tree_place(dpy, w);
  return place ? place->root : DefaultRootWindow(dpy);
}

// The result of the translation goes unchecked: on failure the root coordinates are unreliable,
// and the caller's error trap has to tell that the window is gone.
Frame frame_of(Display* dpy, Window w, int x, int y) {
  Frame f;
  f.root = root_of(dpy, w);
  Window child = 0;
  XTranslateCoordinates(dpy, w, f.root, x, y, &f.x_root, &f.y_root, &child);
  return f;
}

// Alt and Super stand for Mod1 and Mod4, the usual X assignment; the keyboard's actual modifier
// mapping is not consulted.
unsigned modifier_mask(Modifier m) {
  switch (m) {
    case Modifier::Shift: return ShiftMask;
    case Modifier::Control: return ControlMask;
    case Modifier::Alt: return Mod1Mask;
    case Modifier::Super: return Mod4Mask;
  }
  return 0;
}

// --- AT-SPI counterparts ----------------------------------------------------------

bool run_action_if_any(const desktop::elements::Element& e,
                       std::initializer_list<const char*> names) {
  // The order of the names is the order of preference, and one action runs at the most: an element
  // that offers both "press" and "click" gets "click" when that is listed first.
  for (const char* n : names) {
    if (desktop::elements::has_action(e, n)) {
      desktop::elements::do_action(e, n);
      return true;
    }
  }
  return false;
}

// A click on an element without actions (an entry) gives it the focus; false
// for an element that cannot take the focus. A focus that does not land (a
// toolkit that refuses focus requests, GTK 4; a widget on a page that is not
// shown) leaves nothing to click with: FocusRefused.
bool grab_focus(const desktop::elements::Element& e, const core::InterruptCheck& check) {
  using namespace desktop::elements;
  AtspiAccessible* a = e.accessible()->get();
  {
    // Held for the two reads alone and released before take_focus, which can wait for the program.
    AtspiLock lock;
    if (GObjectPtr<AtspiComponent>(atspi_accessible_get_component_iface(a)) == nullptr ||
        !states(a).has(ATSPI_STATE_FOCUSABLE)) {
      return false;
    }
  }
  take_focus(e, 0, check);
  return true;
}

// `what` completes the sentence after "for", so callers pass a noun phrase such as "a right
// click".
[[noreturn]] void no_counterpart(WindowId w, const std::string& what) {
  throw core::Unsupported("the application of window " + window_text(w) +
                          " takes no synthetic mouse events, and the element offers no action "
                          "for " + what + ": use real input (simulate)");
}

// The click for a window without button listeners. Anything that has no accessible equivalent ends
// in core::Unsupported instead of passing silently, and the hold time of a real click has no part
// here.
void accessible_click(const desktop::elements::Element& e, WindowId w, int button, ClickType type,
                      double gap_s, const core::InterruptCheck& check) {
  if (e.kind() != desktop::elements::Element::Kind::Accessible) no_counterpart(w, "a click");
  if (button != 1) no_counterpart(w, button == 3 ? "a right click" : "a middle click");
  auto click = [&] {
    // An action comes before the focus, since focusing a button would not press it; the focus
    // alone serves as a click for elements such as entries.
    if (run_action_if_any(e, {"click", "jump", "toggle", "press", "select"})) return;
    if (grab_focus(e, check)) return;
    no_counterpart(w, "a click");
  };
  switch (type) {
    case ClickType::Click:
      click();
      break;
    case ClickType::DoubleClick:
      // One "activate" stands for the whole double click; the two separate clicks are used where
      // the element does not offer it.
      if (run_action_if_any(e, {"activate"})) break;
      click();
      core::interruptible_sleep(gap_s, check);
      click();
      break;
    case ClickType::Down:
      if (!run_action_if_any(e, {"press"})) no_counterpart(w, "a button press");
      break;
    case ClickType::Up:
      if (!run_action_if_any(e, {"release"})) no_counterpart(w, "a button release");
      break;
  }
}

// Plain characters inserted at the caret, one at a time, where the element
// has editable text; false where key events must carry the text.
bool inserted_at_caret(const desktop::elements::Element& e, const std::vector<KeyStroke>& strokes,
                       double interval_s, const core::InterruptCheck& check) {
  const std::optional<TextEdit> edit = text_edit_of(strokes);
  // Text that would also clear the element, or that is more than plain characters, is left to the
  // key events.
  if (!edit || edit->clear || !has_editable_text(e)) return false;
  insert_characters(e, edit->chars, InsertAt::Caret, interval_s, check);
  return true;
}

}  // namespace

std::pair<int, int> window_point(WindowId w, int screen_x, int screen_y) {
  require_window(w);
  DisplayLock lock;
  // Without a trap, Xlib's default handler would end the whole process on the BadWindow of a
  // window that has just closed.
  ErrorTrap trap(lock.display());
  int x = 0, y = 0;
  Window child = 0;
  // Starts from the root of the window's own screen, because the translation returns False between
  // windows of different screens.
  const Bool same = XTranslateCoordinates(lock.display(), root_of(lock.display(), static_cast<Window>(w)),
                                          static_cast<Window>(w), screen_x, screen_y, &x, &y, &child);
  if (trap.failed() || !same) window_gone(w);
  return {x, y};
}

PointerMessage pointer_message_named(std::string_view name) {
  if (name == "move") return PointerMessage::Move;
  if (name == "hover") return PointerMessage::Hover;
  if (name == "down") return PointerMessage::Down;
  if (name == "up") return PointerMessage::Up;
  throw core::InvalidArgument("unknown pointer message \"" + std::string(name) +
                              "\": it can be \"move\", \"hover\", \"down\" or \"up\"");
}

ClickType click_type_named(std::string_view name) {
  if (name == "click") return ClickType::Click;
  if (name == "dblclick") return ClickType::DoubleClick;
  if (name == "down") return ClickType::Down;
  if (name == "up") return ClickType::Up;
  throw core::InvalidArgument("unknown click type \"" + std::string(name) +
                              "\": it can be \"click\", \"dblclick\", \"down\" or \"up\"");
}

// Looks the receiver up anew on each call, so the press and the release of one click may go to
// different child windows if the tree changes between them.
bool post_pointer(WindowId w, PointerMessage m, int button, int x, int y) {
  require_window(w);
  DisplayLock lock;
  Display* dpy = lock.display();
  ErrorTrap trap(dpy);
  // Serves twice: to find a window with a listener, and as the mask XSendEvent delivers by. The
  // two must agree, or the event would reach no one.
  const long mask = m == PointerMessage::Move    ? PointerMotionMask
                    : m == PointerMessage::Hover ? EnterWindowMask
                    : m == PointerMessage::Down  ? ButtonPressMask
                                                 : ButtonReleaseMask;
  const auto to = receiver(dpy, static_cast<Window>(w), x, y, mask);
  // Checked before the empty answer, since a vanished window also yields no receiver and must
  // raise rather than return false.
  if (trap.failed()) window_gone(w);
  if (!to) return false;
  // Computed from the receiver and its own point, which differ from `w`, x and y once a child
  // window takes the event.
  const Frame f = frame_of(dpy, to->window, to->x, to->y);
  XEvent ev{};
  switch (m) {
    case PointerMessage::Move:
      ev.xmotion = XMotionEvent{MotionNotify, 0, True, dpy, to->window, f.root, None, CurrentTime,
                                to->x, to->y, f.x_root, f.y_root, 0, NotifyNormal, True};
      break;
    case PointerMessage::Hover:
      ev.xcrossing = XCrossingEvent{EnterNotify, 0, True, dpy, to->window, f.root, None, CurrentTime,
                                    to->x, to->y, f.x_root, f.y_root, NotifyNormal, NotifyAncestor,
                                    True, True, 0};
      break;
    case PointerMessage::Down:
    case PointerMessage::Up: {
      const bool down = m == PointerMessage::Down;
      // X reports the state as it was just before the event: no button on the press, and the
      // button itself on its release.
      ev.xbutton = XButtonEvent{down ? ButtonPress : ButtonRelease, 0, True, dpy, to->window, f.root,
                                None, CurrentTime, to->x, to->y, f.x_root, f.y_root,
                                down ? 0u : button_mask(button), static_cast<unsigned>(button), True};
      break;
    }
  }
  // Propagation is off, so the event does not climb to an ancestor; the climb has already been
  // done in receiver().
  XSendEvent(dpy, to->window, False, mask, &ev);
  if (trap.failed()) window_gone(w);
  return true;
}

// Unlike a pointer event, this goes to `w` itself with no search among its children. `state` is
// sent as given: the level at which the keysym is found adds no Shift, so the caller supplies any
// modifier.
bool post_key(WindowId w, int vk, bool down, unsigned state) {
  require_window(w);
  const VirtualKey k = require_virtual_key(vk);
  if (k.button != 0) {
    throw core::InvalidArgument("virtual key " + std::to_string(vk) +
                                " is a mouse button: send it as a pointer message");
  }
  DisplayLock lock;
  Display* dpy = lock.display();
  ErrorTrap trap(dpy);
  const KeyboardMap map = KeyboardMap::fetch(dpy);
  const auto place = map.find(k.keysym);
  if (!place) {
    throw core::Unsupported("the keyboard has no key for virtual key " + std::to_string(vk));
  }
  const long mask = down ? KeyPressMask : KeyReleaseMask;
  XWindowAttributes attrs{};
  if (!XGetWindowAttributes(dpy, static_cast<Window>(w), &attrs) || trap.failed()) window_gone(w);
  // Answers false before anything is sent; a window may select presses and not releases, so the
  // mask is that of this very event.
  if (!(attrs.all_event_masks & mask)) return false;
  const Frame f = frame_of(dpy, static_cast<Window>(w), 0, 0);
  XEvent ev{};
  ev.xkey = XKeyEvent{down ? KeyPress : KeyRelease, 0, True, dpy, static_cast<Window>(w), f.root,
                      None, CurrentTime, 0, 0, f.x_root, f.y_root, state, place->keycode, True};
  XSendEvent(dpy, static_cast<Window>(w), False, mask, &ev);
  if (trap.failed()) window_gone(w);
  return true;
}

namespace {

// The window that the click's events go to: the one that shows the element,
// where its program shows it in a window of its own (a menu, a combo box's
// list), not its top-level's `w`, whose pixels beneath it take the click for
// whatever lies there.
WindowId showing_window(const desktop::elements::Element& e, WindowId w) {
  if (e.kind() != desktop::elements::Element::Kind::Accessible) return w;
  const WindowId shows = desktop::elements::shown_in_window(e).window;
  return shows != 0 ? shows : w;
}

}  // namespace

void message_click(const desktop::elements::Element& e, WindowId top, int button, ClickType type,
                   int screen_x, int screen_y, bool move_first, double hold_s, double gap_s,
                   const core::InterruptCheck& check) {
  require_window(top);
  // Must come before the point is translated, as the coordinates have to be relative to the window
  // that gets the events.
  const WindowId w = showing_window(e, top);
  // Plain names, not a structured binding: the lambdas below capture them.
  const std::pair<int, int> point = window_point(w, screen_x, screen_y);
  const int x = point.first;
  const int y = point.second;
  bool takes_buttons = false;
  {
    DisplayLock lock;
    ErrorTrap trap(lock.display());
    // Decides once, before the first event, between events and actions, so one click never mixes
    // the two. The block drops the display lock before the waits that follow.
    takes_buttons = receiver(lock.display(), static_cast<Window>(w), x, y,
                             ButtonPressMask | ButtonReleaseMask)
                        .has_value();
    if (trap.failed()) window_gone(w);
  }
  if (!takes_buttons) {
    accessible_click(e, w, button, type, gap_s, check);
    return;
  }
  // The answer is ignored on purpose of the click: a window may take buttons without selecting
  // motion.
  if (move_first) post_pointer(w, PointerMessage::Move, button, x, y);
  // Copies of the point: lambdas may not capture structured bindings in
  // every compiler this code is built with.
  auto down = [&, x = x, y = y] { post_pointer(w, PointerMessage::Down, button, x, y); };
  auto up = [&, x = x, y = y] { post_pointer(w, PointerMessage::Up, button, x, y); };
  switch (type) {
    case ClickType::Click:
      down();
      core::interruptible_sleep(hold_s, check);
      up();
      break;
    case ClickType::DoubleClick:
      down();
      core::interruptible_sleep(hold_s, check);
      up();
      core::interruptible_sleep(gap_s, check);
      down();
      core::interruptible_sleep(hold_s, check);
      up();
      break;
    case ClickType::Down:
      down();
      break;
    case ClickType::Up:
      up();
      break;
  }
  DisplayLock lock;
  // Returns once the X server has handled the events, which does not mean that the program has
  // acted on them.
  XSync(lock.display(), False);
}

bool message_move(WindowId w, int screen_x, int screen_y) {
  const auto [x, y] = window_point(w, screen_x, screen_y);
  const bool moved = post_pointer(w, PointerMessage::Move, 0, x, y);
  // Sent whether or not the motion found a listener, since the two masks can be selected by
  // different windows; button 0 is unused for both.
  const bool hovered = post_pointer(w, PointerMessage::Hover, 0, x, y);
  DisplayLock lock;
  XSync(lock.display(), False);
  return moved || hovered;
}

void message_key_text(const desktop::elements::Element& e, WindowId w, std::string_view text,
                      double interval_s, const core::InterruptCheck& check) {
  require_window(w);
  // Parsed before the window is touched, so text that cannot be parsed fails with nothing sent.
  const std::vector<KeyStroke> strokes = parse_key_text(text);
  bool takes_keys = false;
  {
    DisplayLock lock;
    ErrorTrap trap(lock.display());
    XWindowAttributes attrs{};
    const Status ok = XGetWindowAttributes(lock.display(), static_cast<Window>(w), &attrs);
    if (!ok || trap.failed()) window_gone(w);
    takes_keys = (attrs.all_event_masks & KeyPressMask) != 0;
  }
  // Keys sent to a window reach whatever its toolkit makes of them: its
  // focus widget, through an input method for the program's own input
  // context, which no switch to direct input can reach while another
  // program has the focus. Plain text goes into the element itself.
  if (inserted_at_caret(e, strokes, interval_s, check)) return;
  // Tested after the insertion, so that plain text still reaches an editable element in a window
  // that takes no key events.
  if (!takes_keys) {
    throw core::Unsupported("the application of window " + window_text(w) +
                            " takes no synthetic key events; only plain text can be inserted "
                            "into an editable element without real input (simulate)");
  }
  // Characters typed while the text itself holds Shift, kept as keysyms for the object that lends
  // spare keys.
  std::unordered_set<KeySym> typed_with_shift;
  for (const KeyStroke& s : strokes) {
    if (s.kind != KeyStroke::Kind::Char) continue;
    for (Modifier m : s.held) {
      if (m == Modifier::Shift) typed_with_shift.insert(*keysym_of_char(s.ch));
    }
  }
  // An input method is switched for the input context with the focus: the
  // window's own only while the window has the focus. Elsewhere its toolkit
  // hands the keys to no input method, once it has noticed the focus gone.
  const bool focused = desktop::x11::keyboard_window() == w;
  if (!focused) {
    if (const auto active = await_program_inactive(e, check)) {
      throw core::Unsupported("the program of window " + window_text(w) + " regards its window \"" + *active +
                              "\" as the active one while the keyboard focus is not in window " +
                              window_text(w) +
                              ": its toolkit would hand the keys to that window, through its input "
                              "method; nothing was sent");
    }
  }
  // Held to the end of the function. Locals are destroyed in reverse order, so the lent keys, the
  // input method switch and the reader are all gone before another typist gets the mutex, also
  // when a stroke throws.
  std::lock_guard typist(spare_keys_mutex());
  KeyReader reader = KeyReader::of_window(w);
  // Elsewhere there is nothing to switch; the call still gives back what
  // earlier calls kept switched for a program that has read its keys since.
  DirectInput direct(focused ? strokes : std::vector<KeyStroke>{}, reader, check);
  SpareKeys spare(kLentKeySettleSeconds, std::move(typed_with_shift), &reader, check);
  const KeyboardMap& map = spare.map();
  // Runs parallel to `strokes`, with 0 where nothing needs lending. For "aéb" on a keyboard
  // without é it holds 0, the keysym of é, 0; the loop below uses it to lend for coming characters
  // too.
  std::vector<KeySym> lacking(strokes.size(), 0);
  for (size_t i = 0; i < strokes.size(); ++i) {
    if (strokes[i].kind != KeyStroke::Kind::Char) continue;
    const KeySym ks = *keysym_of_char(strokes[i].ch);
    if (!map.find(ks)) lacking[i] = ks;
  }
  for (size_t i = 0; i < strokes.size(); ++i) {
    spare.stop_if_ending();
    direct.stop_if_ending();
    // With an interval each stroke asks; without one, strokes 0, 32, 64 and so on do, so 100
    // strokes ask four times.
    if (check && (interval_s > 0 || i % 32 == 0)) check();
    const KeyStroke& s = strokes[i];
    unsigned state = 0;
    // Held modifiers travel in the state alone, with no key events of their own: Control and Shift
    // give 4 | 1 = 5.
    for (Modifier m : s.held) state |= modifier_mask(m);
    KeySym ks = 0;
    bool is_char = s.kind == KeyStroke::Kind::Char;
    if (is_char) {
      ks = *keysym_of_char(s.ch);
    } else {
      const VirtualKey k = require_virtual_key(s.vk);
      if (k.button != 0) {
        throw core::InvalidArgument("key text sent to a window cannot press a mouse button");
      }
      ks = k.keysym;
    }
    unsigned keycode = 0;
    if (auto place = map.find(ks)) {
      keycode = place->keycode;
      // Level 1 is the shifted place of a key: "A" found on the "a" key needs Shift in the state.
      // A virtual key takes its modifiers from the text alone.
      if (is_char && place->level == 1) state |= ShiftMask;
    } else {
      if (!spare.lent(ks)) spare.lend(upcoming(lacking, i, spare.capacity()));
      const KeyPlace lent = *spare.lent(ks);
      keycode = lent.keycode;
      if (lent.level == 1) state |= ShiftMask;
      spare.touched();
    }
    {
      DisplayLock lock;
      Display* dpy = lock.display();
      ErrorTrap trap(dpy);
      const Frame f = frame_of(dpy, static_cast<Window>(w), 0, 0);
      // Press and release carry the same state, since the held modifiers span the whole stroke.
      for (int type : {KeyPress, KeyRelease}) {
        XEvent ev{};
        ev.xkey = XKeyEvent{type, 0, True, dpy, static_cast<Window>(w), f.root, None, CurrentTime,
                            0, 0, f.x_root, f.y_root, state, keycode, True};
        XSendEvent(dpy, static_cast<Window>(w), False, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                   &ev);
      }
      // Pushes the stroke out now; left in Xlib's buffer, it could sit there through the wait
      // between strokes.
      XFlush(dpy);
      if (trap.failed()) window_gone(w);
    }
    reader.sent();
    // Waits between strokes but not after the last: three strokes at 0.1 s take two waits, 0.2 s.
    if (interval_s > 0 && i + 1 < strokes.size()) core::interruptible_sleep(interval_s, spare.wait_check());
  }
  {
    DisplayLock lock;
    XSync(lock.display(), False);
  }
  // Reached only when each stroke went out, and after the sync, so the server has handled all the
  // events before the keys and the input method are wound up.
  spare.finish();
  direct.finish();
}

}  // namespace qv::input
