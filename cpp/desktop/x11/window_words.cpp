/*
 * Builds each phrase from the fields of the struct passed in, without asking the X server; a pid
 * of 0 leaves out the process, and each window or dialog phrase ends in rect_words().
 */
#include "desktop/x11/window_words.hpp"

#include <string>

namespace qv::desktop::x11 {

std::string rect_words(const Rect& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
         std::to_string(r.width) + "x" + std::to_string(r.height) + ")";
}

std::string window_words(const TopWindow& t) {
  if (t.screen_saver) return "the X server's screen saver " + rect_words(t.area);
  // The first flag that holds wins, so a tooltip that is also a popup is called a tooltip.
  const std::string kind = t.tooltip      ? "tooltip"
                           : t.input_only ? "input-only window"
                           : t.popup      ? "popup window"
                                          : "window";
  // Only "input-only window" takes "an", so this test must follow the order in which kind is
  // chosen above.
  const std::string article = t.input_only && !t.tooltip ? "an " : "a ";
  std::string words = t.title.empty() ? article + kind + " without a title"
                                      : "the " + kind + " \"" + t.title + "\"";
  if (t.pid != 0) words += " of process " + std::to_string(t.pid);
  return words + " " + rect_words(t.area);
}

std::string dialog_words(const ModalDialog& d) {
  std::string words = d.title.empty() ? "a modal dialog without a title"
                                      : "the modal dialog \"" + d.title + "\"";
  if (d.pid != 0) words += " of process " + std::to_string(d.pid);
  return words + " " + rect_words(d.area);
}

}  // namespace qv::desktop::x11
