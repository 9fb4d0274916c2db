#include "input/keys/group_actions.hpp"

namespace qv::input {

GroupActions GroupActions::fetch(Display* dpy) {
  GroupActions actions;
  XkbDescPtr xkb = XkbGetMap(dpy, XkbKeyTypesMask | XkbKeySymsMask | XkbKeyActionsMask, XkbUseCoreKbd);
  if (xkb != nullptr) actions.xkb_ = std::shared_ptr<XkbDescRec>(xkb, Free{});
  return actions;
}

bool GroupActions::switches(unsigned keycode, unsigned mods) const {
  const XkbDescPtr xkb = xkb_.get();
  if (xkb == nullptr || xkb->map == nullptr || xkb->server == nullptr || keycode < xkb->min_key_code ||
      keycode > xkb->max_key_code || !XkbKeyHasActions(xkb, keycode) || XkbKeyNumGroups(xkb, keycode) == 0) {
    return false;
  }
  // The level the type's map gives the modifiers it looks at, as the server
  // finds it.
  const XkbKeyTypePtr type = XkbKeyKeyType(xkb, keycode, 0);
  unsigned level = 0;
  const unsigned looked_at = mods & type->mods.mask;
  for (int i = 0; i < type->map_count; ++i) {
    const XkbKTMapEntryRec& entry = type->map[i];
    if (entry.active && entry.mods.mask == looked_at) {
      level = entry.level;
      break;
    }
  }
  if (level >= XkbKeyGroupWidth(xkb, keycode, 0)) return false;
  const XkbAction* action = XkbKeyActionEntry(xkb, keycode, level, 0);
  return action != nullptr && (action->type == XkbSA_LockGroup || action->type == XkbSA_LatchGroup);
}

}  // namespace qv::input
