/*
 * Takes one snapshot of the core keyboard's XKB description and answers queries about single
 * keycodes from it, without asking the server again. A layout changed after the fetch is seen only
 * by a new fetch. Copies share the snapshot, and the last one frees it. After a failed fetch, or
 * for a keycode out of range, the queries give 0, NoSymbol or false.
 */
#include "input/keys/group_actions.hpp"

namespace qv::input {

namespace {

bool has_key(const XkbDescRec* xkb, unsigned keycode) {
  // The XKB macros index per-key arrays by keycode without a bounds check, so every query must
  // pass here first.
  return xkb != nullptr && xkb->map != nullptr && keycode >= xkb->min_key_code && keycode <= xkb->max_key_code;
}

}  // namespace

GroupActions GroupActions::fetch(Display* dpy) {
  GroupActions actions;
  XkbDescPtr xkb = XkbGetMap(dpy, XkbKeyTypesMask | XkbKeySymsMask | XkbKeyActionsMask, XkbUseCoreKbd);
  if (xkb != nullptr) actions.xkb_ = std::shared_ptr<XkbDescRec>(xkb, Free{});
  return actions;
}

unsigned GroupActions::held(unsigned keycode) const {
  const XkbDescPtr xkb = xkb_.get();
  // XkbKeyActionEntry gives null for a key without actions; this test lets the loop dereference
  // each entry.
  if (!has_key(xkb, keycode) || xkb->server == nullptr || !XkbKeyHasActions(xkb, keycode)) return 0;
  unsigned out = 0;
  const int groups = XkbKeyNumGroups(xkb, keycode);
  for (int group = 0; group < groups; ++group) {
    for (int level = 0; level < XkbKeyGroupWidth(xkb, keycode, group); ++level) {
      const XkbAction* action = XkbKeyActionEntry(xkb, keycode, level, group);
      switch (action->type) {
        case XkbSA_SetMods:
        case XkbSA_LatchMods:
          // The server's own mask, virtual modifiers (LevelThree) resolved.
          out |= action->mods.mask;
          break;
        case XkbSA_SetGroup:
        case XkbSA_LatchGroup:
          // A relative shift by 0 moves nothing and is skipped; an absolute 0 selects the first
          // group, so it counts.
          if (XkbSAGroup(&action->group) != 0 || (action->group.flags & XkbSA_GroupAbsolute) != 0) {
            out |= kGroupShift;
          }
          break;
        default:
          break;
      }
    }
  }
  return out;
}

::KeySym GroupActions::keysym(unsigned keycode) const {
  const XkbDescPtr xkb = xkb_.get();
  if (!has_key(xkb, keycode) || XkbKeyNumGroups(xkb, keycode) == 0) return NoSymbol;
  for (int level = 0; level < XkbKeyGroupWidth(xkb, keycode, 0); ++level) {
    if (const ::KeySym ks = XkbKeySymEntry(xkb, keycode, level, 0); ks != NoSymbol) return ks;
  }
  return NoSymbol;
}

bool GroupActions::switches(unsigned keycode, unsigned mods) const {
  const XkbDescPtr xkb = xkb_.get();
  if (!has_key(xkb, keycode) || xkb->server == nullptr || !XkbKeyHasActions(xkb, keycode) ||
      XkbKeyNumGroups(xkb, keycode) == 0) {
    return false;
  }
  // The level the type's map gives the modifiers it looks at, as the server
  // finds it.
  const XkbKeyTypePtr type = XkbKeyKeyType(xkb, keycode, 0);
  unsigned level = 0;
  // With a type that looks only at Shift (1), Ctrl+Shift (5) becomes 1 and still matches its Shift
  // entry; without a match the level stays 0.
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
