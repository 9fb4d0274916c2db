/*
 * Reads the keyboard's accessibility controls from the X server into a plain struct, and words the
 * ones that make it drop key presses for messages.
 */
#include "input/keys/accessx.hpp"

#include <X11/XKBlib.h>

#include <memory>

namespace qv::input {

AccessX read_accessx(Display* dpy) {
  auto free_desc = [](XkbDescPtr desc) { XkbFreeKeyboard(desc, 0, True); };
  std::unique_ptr<XkbDescRec, decltype(free_desc)> desc(XkbAllocKeyboard(), free_desc);
  AccessX ax;
  // Any failure leaves the defaults, which read as everything off.
  if (!desc || XkbGetControls(dpy, XkbAllControlsMask, desc.get()) != Success || !desc->ctrls) {
    return ax;
  }
  const XkbControlsRec& c = *desc->ctrls;
  // The server keeps a delay even for a control that is switched off, so the enabled bit decides
  // whether it is copied.
  if (c.enabled_ctrls & XkbSlowKeysMask) ax.slow_keys_ms = c.slow_keys_delay;
  if (c.enabled_ctrls & XkbBounceKeysMask) ax.bounce_ms = c.debounce_delay;
  ax.sticky_keys = (c.enabled_ctrls & XkbStickyKeysMask) != 0;
  ax.mouse_keys = (c.enabled_ctrls & XkbMouseKeysMask) != 0;
  return ax;
}

std::string dropping_settings(const AccessX& ax) {
  std::string out;
  if (ax.slow_keys_ms > 0) out = "slow keys (" + std::to_string(ax.slow_keys_ms) + " ms)";
  if (ax.bounce_ms > 0) {
    if (!out.empty()) out += " and ";
    out += "bounce keys (" + std::to_string(ax.bounce_ms) + " ms)";
  }
  return out.empty() ? "none" : out;
}

}  // namespace qv::input
