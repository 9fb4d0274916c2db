#include "input/point_landing.hpp"

#include <optional>

#include "core/errors.hpp"
#include "desktop/elements/element_words.hpp"
#include "desktop/x11/geometry.hpp"
#include "desktop/x11/screens.hpp"
#include "desktop/x11/window_at_point.hpp"
#include "desktop/x11/windows.hpp"

namespace qv::input {

namespace {

namespace el = desktop::elements;
namespace x11 = desktop::x11;
using desktop::Rect;
using desktop::WindowId;

// The X window of the element's top-level window; 0 where none matches.
WindowId own_window(const el::Element& e) {
  if (e.kind() == el::Element::Kind::Window) return e.window();
  const std::optional<el::Element> top = el::top_level(e);
  return top ? el::native_window_handle(*top) : 0;
}

int own_process(const el::Element& e, WindowId w) {
  if (e.kind() == el::Element::Kind::Window) return x11::window_process(w);
  return el::process_id(e);
}

std::string window_words(const x11::TopWindow& t) {
  std::string words = t.title.empty() ? "a window without a title" : "the window \"" + t.title + "\"";
  if (t.pid != 0) words += " of process " + std::to_string(t.pid);
  return words + " " + rect_words(t.area);
}

// Why a press at (x, y), where the walk down the windows `at` did not reach
// the window `own` of the process `pid` (either 0 where unknown), would not
// reach it: the words after the point in the error; none where a window of
// that program takes the press as the window's own, or where the point lies
// on the window manager's frame around `own` and `frame_counts` (the element
// is the window itself, whose rectangle holds its frame).
std::optional<std::string> landing_refusal(const x11::PointWindows& at, WindowId own, int pid,
                                           bool frame_counts, int x, int y) {
  const auto outside = [](const Rect& area) {
    return " lies outside its window's area " + rect_words(area) +
           ", and the pointer goes to no other window in its place";
  };
  std::optional<Rect> area;
  if (own != 0) {
    if (const auto g = x11::window_geometry(own)) area = g->client;
  }
  // Its title bar or its border: a press there moves or sizes the window.
  if (area && at.top != 0 && at.top == x11::top_of(own)) {
    if (frame_counts) return std::nullopt;
    return outside(*area);
  }
  const std::optional<x11::TopWindow> there = x11::top_window(at.top);
  const bool of_its_program = there && pid != 0 && there->pid == pid;
  if (of_its_program && there->popup) return std::nullopt;
  const bool over_its_window = area && holds(*area, x, y);
  if (of_its_program && !over_its_window) return std::nullopt;
  if (area && !over_its_window) return outside(*area);
  if (!there) {
    return std::string(" lies on no window of its program, and the pointer goes to no other window "
                       "in its place");
  }
  return " is covered by " + window_words(*there) +
         ", and the pointer goes to no other window in its place";
}

}  // namespace

std::string rect_words(const Rect& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
         std::to_string(r.width) + "x" + std::to_string(r.height) + ")";
}

std::string aimed_subject(const el::Element& e, const Rect& rect) {
  return el::element_words(e) + ", whose rectangle is " + rect_words(rect);
}

void require_landing(const el::Element& e, const Rect& rect, int screen, int x, int y,
                     std::string_view point_role) {
  if (e.kind() == el::Element::Kind::Root) return;
  const WindowId own = own_window(e);
  const x11::PointWindows at = x11::windows_at(screen, x, y, own);
  if (own != 0 && at.reaches_target) return;
  const bool whole_window = e.kind() == el::Element::Kind::Window || el::is_top_level(e);
  const auto refusal = landing_refusal(at, own, own_process(e, own), whole_window, x, y);
  if (!refusal) return;
  throw core::InvalidArgument(aimed_subject(e, rect) + ": the point (" + std::to_string(x) + ", " +
                              std::to_string(y) + ")" + std::string(point_role) + *refusal);
}

void require_window_landing(WindowId window, int x, int y) {
  if (window == 0) return;
  const x11::PointWindows at = x11::windows_at(x11::pointer_screen(), x, y, window);
  if (at.reaches_target) return;
  const auto refusal = landing_refusal(at, window, x11::window_process(window), false, x, y);
  if (!refusal) return;
  const std::string title = x11::window_title(window);
  const std::string named = title.empty() ? "without a title" : "\"" + title + "\"";
  throw core::InvalidArgument("the point (" + std::to_string(x) + ", " + std::to_string(y) +
                              ") of the window " + named + *refusal);
}

}  // namespace qv::input
