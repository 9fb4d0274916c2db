/*
 * Turns key names into virtual-key codes, and codes into the X keysym or pointer button to press.
 * A name goes through virtual_key_named() to a code, and the code through virtual_key() to its
 * key; both read the same constant table and work out letters, digits, function keys and numpad
 * digits by arithmetic. Modifier words and plain characters take paths of their own, straight to a
 * modifier or a keysym. Nothing here keeps state, so calls may come in any order.
 */
#include "input/keys/virtual_keys.hpp"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/ascii_case.hpp"
#include "core/errors.hpp"

namespace qv::input {

namespace {

// In each row one of `keysym` and `button` is set and the other is 0. Codes that virtual_key()
// works out by range have no row here.
struct Entry {
  int vk;
  const char* name;  // the virtual-key name without "VK_"
  KeySym keysym;
  int button;
};

// Virtual keys by code. Codes that share a number (KANA/HANGUL, HANJA/KANJI)
// are listed once per name; the first entry of a code gives its key.
constexpr Entry kKeys[] = {
    {0x01, "LBUTTON", 0, 1},
    {0x02, "RBUTTON", 0, 3},
    {0x03, "CANCEL", XK_Cancel, 0},
    {0x04, "MBUTTON", 0, 2},
    {0x05, "XBUTTON1", 0, 8},
    {0x06, "XBUTTON2", 0, 9},
    {0x08, "BACK", XK_BackSpace, 0},
    {0x09, "TAB", XK_Tab, 0},
    {0x0C, "CLEAR", XK_Clear, 0},
    {0x0D, "RETURN", XK_Return, 0},
    {0x10, "SHIFT", XK_Shift_L, 0},
    {0x11, "CONTROL", XK_Control_L, 0},
    {0x12, "MENU", XK_Alt_L, 0},
    {0x13, "PAUSE", XK_Pause, 0},
    {0x14, "CAPITAL", XK_Caps_Lock, 0},
    {0x15, "KANA", XK_Kana_Shift, 0},
    {0x15, "HANGUL", XK_Kana_Shift, 0},
    {0x15, "HANGUEL", XK_Kana_Shift, 0},
    {0x17, "JUNJA", XK_Hangul_Jeonja, 0},
    {0x18, "FINAL", XK_Hangul_End, 0},
    {0x19, "KANJI", XK_Kanji, 0},
    {0x19, "HANJA", XK_Kanji, 0},
    {0x1B, "ESCAPE", XK_Escape, 0},
    {0x1C, "CONVERT", XK_Henkan, 0},
    {0x1D, "NONCONVERT", XK_Muhenkan, 0},
    {0x1F, "MODECHANGE", XK_Mode_switch, 0},
    {0x20, "SPACE", XK_space, 0},
    {0x21, "PRIOR", XK_Prior, 0},
    {0x22, "NEXT", XK_Next, 0},
    {0x23, "END", XK_End, 0},
    {0x24, "HOME", XK_Home, 0},
    {0x25, "LEFT", XK_Left, 0},
    {0x26, "UP", XK_Up, 0},
    {0x27, "RIGHT", XK_Right, 0},
    {0x28, "DOWN", XK_Down, 0},
    {0x29, "SELECT", XK_Select, 0},
    // VK_PRINT is what the keyboard tables give "PrintScreen"; both it and
    // VK_SNAPSHOT press the one Print key an X keyboard has.
    {0x2A, "PRINT", XK_Print, 0},
    {0x2B, "EXECUTE", XK_Execute, 0},
    {0x2C, "SNAPSHOT", XK_Print, 0},
    {0x2D, "INSERT", XK_Insert, 0},
    {0x2E, "DELETE", XK_Delete, 0},
    {0x2F, "HELP", XK_Help, 0},
    {0x5B, "LWIN", XK_Super_L, 0},
    {0x5C, "RWIN", XK_Super_R, 0},
    {0x5D, "APPS", XK_Menu, 0},
    {0x5F, "SLEEP", XF86XK_Sleep, 0},
    {0x6A, "MULTIPLY", XK_KP_Multiply, 0},
    {0x6B, "ADD", XK_KP_Add, 0},
    {0x6C, "SEPARATOR", XK_KP_Separator, 0},
    {0x6D, "SUBTRACT", XK_KP_Subtract, 0},
    {0x6E, "DECIMAL", XK_KP_Decimal, 0},
    {0x6F, "DIVIDE", XK_KP_Divide, 0},
    {0x90, "NUMLOCK", XK_Num_Lock, 0},
    {0x91, "SCROLL", XK_Scroll_Lock, 0},
    {0xA0, "LSHIFT", XK_Shift_L, 0},
    {0xA1, "RSHIFT", XK_Shift_R, 0},
    {0xA2, "LCONTROL", XK_Control_L, 0},
    {0xA3, "RCONTROL", XK_Control_R, 0},
    {0xA4, "LMENU", XK_Alt_L, 0},
    {0xA5, "RMENU", XK_Alt_R, 0},
    {0xA6, "BROWSER_BACK", XF86XK_Back, 0},
    {0xA7, "BROWSER_FORWARD", XF86XK_Forward, 0},
    {0xA8, "BROWSER_REFRESH", XF86XK_Refresh, 0},
    {0xA9, "BROWSER_STOP", XF86XK_Stop, 0},
    {0xAA, "BROWSER_SEARCH", XF86XK_Search, 0},
    {0xAB, "BROWSER_FAVORITES", XF86XK_Favorites, 0},
    {0xAC, "BROWSER_HOME", XF86XK_HomePage, 0},
    {0xAD, "VOLUME_MUTE", XF86XK_AudioMute, 0},
    {0xAE, "VOLUME_DOWN", XF86XK_AudioLowerVolume, 0},
    {0xAF, "VOLUME_UP", XF86XK_AudioRaiseVolume, 0},
    {0xB0, "MEDIA_NEXT_TRACK", XF86XK_AudioNext, 0},
    {0xB1, "MEDIA_PREV_TRACK", XF86XK_AudioPrev, 0},
    {0xB2, "MEDIA_STOP", XF86XK_AudioStop, 0},
    {0xB3, "MEDIA_PLAY_PAUSE", XF86XK_AudioPlay, 0},
    {0xB4, "LAUNCH_MAIL", XF86XK_Mail, 0},
    {0xB5, "LAUNCH_MEDIA_SELECT", XF86XK_AudioMedia, 0},
    {0xB6, "LAUNCH_APP1", XF86XK_MyComputer, 0},
    {0xB7, "LAUNCH_APP2", XF86XK_Calculator, 0},
    {0xBA, "OEM_1", XK_semicolon, 0},
    {0xBB, "OEM_PLUS", XK_equal, 0},
    {0xBC, "OEM_COMMA", XK_comma, 0},
    {0xBD, "OEM_MINUS", XK_minus, 0},
    {0xBE, "OEM_PERIOD", XK_period, 0},
    {0xBF, "OEM_2", XK_slash, 0},
    {0xC0, "OEM_3", XK_grave, 0},
    {0xDB, "OEM_4", XK_bracketleft, 0},
    {0xDC, "OEM_5", XK_backslash, 0},
    {0xDD, "OEM_6", XK_bracketright, 0},
    {0xDE, "OEM_7", XK_apostrophe, 0},
    {0xE2, "OEM_102", XK_less, 0},
    {0xFA, "PLAY", XF86XK_AudioPlay, 0},
    {0xFE, "OEM_CLEAR", XK_Clear, 0},
};

// Short words that key text uses beside the virtual-key names.
struct Alias {
  // In capitals, as the name looked up is put in capitals before it is compared.
  const char* word;
  int vk;
};
// Each code here must also have a row in kKeys or fall in a range of virtual_key(), or the word
// would name a key that cannot be pressed.
constexpr Alias kAliases[] = {
    {"ENTER", 0x0D},    {"ESC", 0x1B},      {"PAGEUP", 0x21},   {"PAGEDOWN", 0x22},
    {"LALT", 0xA4},     {"RALT", 0xA5},     {"LCTRL", 0xA2},    {"RCTRL", 0xA3},
    {"BACKSPACE", 0x08}, {"DEL", 0x2E},     {"PGUP", 0x21},     {"PGDN", 0x22},
    {"CAPSLOCK", 0x14}, {"SCROLLLOCK", 0x91}, {"PRINTSCREEN", 0x2A},
};

// The virtual key of an ASCII character's key as a US keyboard has it.
std::optional<int> vk_of_ascii(char c) {
  // Both cases give one code, so the case is lost: 'c' and 'C' are 0x41 + 2 = 0x43.
  if (c >= 'a' && c <= 'z') return 0x41 + (c - 'a');
  if (c >= 'A' && c <= 'Z') return 0x41 + (c - 'A');
  if (c >= '0' && c <= '9') return 0x30 + (c - '0');
  switch (c) {
    case ' ': return 0x20;
    case ';': return 0xBA;
    case '=': return 0xBB;
    case ',': return 0xBC;
    case '-': return 0xBD;
    case '.': return 0xBE;
    case '/': return 0xBF;
    case '`': return 0xC0;
    case '[': return 0xDB;
    case '\\': return 0xDC;
    case ']': return 0xDD;
    case '\'': return 0xDE;
    // Characters typed with Shift on that keyboard, such as ':' or '!', name no key, as a code
    // could not carry the Shift.
    default: return std::nullopt;
  }
}

}  // namespace

// The ranges rest on X numbering these keysyms in sequence, and none of them overlaps a row of
// kKeys.
std::optional<VirtualKey> virtual_key(int vk) {
  if (vk >= 0x30 && vk <= 0x39) return VirtualKey{static_cast<KeySym>(XK_0 + (vk - 0x30)), 0};
  // The lower-case keysym stands for the key without Shift: 0x43 gives XK_a + 2, which is XK_c.
  if (vk >= 0x41 && vk <= 0x5A) return VirtualKey{static_cast<KeySym>(XK_a + (vk - 0x41)), 0};
  if (vk >= 0x60 && vk <= 0x69) return VirtualKey{static_cast<KeySym>(XK_KP_0 + (vk - 0x60)), 0};
  // 0x87 is 23 past 0x70, so the last code of the range gives XK_F24.
  if (vk >= 0x70 && vk <= 0x87) return VirtualKey{static_cast<KeySym>(XK_F1 + (vk - 0x70)), 0};
  for (const Entry& e : kKeys) {
    if (e.vk == vk) return VirtualKey{e.keysym, e.button};
  }
  return std::nullopt;
}

VirtualKey require_virtual_key(int vk) {
  if (auto k = virtual_key(vk)) return *k;
  char text[64];
  // An int has at most eight hex digits, so the text is at most 49 characters and is not cut
  // short.
  std::snprintf(text, sizeof text, "virtual key 0x%02X has no key on this desktop", vk);
  throw core::InvalidArgument(text);
}

// Tries the aliases, then the table, then the numbered names. An empty name matches none of them
// and gives none.
std::optional<int> virtual_key_named(std::string_view name) {
  // A single character is settled here and does not reach the tables: "F" is the letter key 0x46,
  // not a function key without its number.
  if (name.size() == 1) {
    if (auto vk = vk_of_ascii(name[0])) return vk;
    return std::nullopt;
  }
  const std::string word = core::ascii_upper(name);
  for (const Alias& a : kAliases) {
    if (word == a.word) return a.vk;
  }
  for (const Entry& e : kKeys) {
    if (word == e.name) return e.vk;
  }
  // F1..F24, NUMPAD0..NUMPAD9
  int n = 0;
  // Writing the number back and comparing it refuses what sscanf lets through: "F05" reads as 5,
  // but "5" is not "05", and "F5X" fails the same way.
  if (word.size() >= 2 && word[0] == 'F' && std::sscanf(word.c_str() + 1, "%d", &n) == 1 &&
      std::to_string(n) == word.substr(1) && n >= 1 && n <= 24) {
    // "F12" gives 0x70 + 11 = 0x7B.
    return 0x70 + n - 1;
  }
  // The exact length leaves room for one digit: "NUMPAD5" gives 0x65, while "NUMPAD10" has eight
  // characters and is refused.
  if (word.size() == 7 && word.rfind("NUMPAD", 0) == 0 && word[6] >= '0' && word[6] <= '9') {
    return 0x60 + (word[6] - '0');
  }
  return std::nullopt;
}

// "SHIFT" and "CONTROL" are also names to virtual_key_named(), so a caller that tries both
// functions decides by their order whether it gets a modifier or a key. Words for one side, such
// as "LCTRL", are keys only.
std::optional<Modifier> modifier_named(std::string_view name) {
  const std::string word = core::ascii_upper(name);
  if (word == "CTRL" || word == "CONTROL") return Modifier::Control;
  if (word == "SHIFT") return Modifier::Shift;
  if (word == "ALT") return Modifier::Alt;
  if (word == "WIN") return Modifier::Super;
  return std::nullopt;
}

// Gives the left-hand key, the same keysym that virtual_key() has for the codes 0x10, 0x11, 0x12
// and 0x5B.
KeySym modifier_keysym(Modifier m) {
  switch (m) {
    case Modifier::Shift: return XK_Shift_L;
    case Modifier::Control: return XK_Control_L;
    case Modifier::Alt: return XK_Alt_L;
    case Modifier::Super: return XK_Super_L;
  }
  // Reached only with a value that is none of the enumerators; 0 means no keysym.
  return 0;
}

// Return and Tab must be picked out first, since the range check after them refuses the control
// characters.
std::optional<KeySym> keysym_of_char(char32_t c) {
  if (c == U'\n' || c == U'\r') return XK_Return;
  if (c == U'\t') return XK_Tab;
  // Surrogates and values past U+10FFFF are no characters, and adding the Unicode offset to them
  // would make keysyms that stand for nothing.
  if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    return std::nullopt;
  }
  if (c <= 0xFF) return static_cast<KeySym>(c);
  // The euro sign, U+20AC, becomes 0x010020AC, while U+00E9 has already left above as plain 0xE9.
  return static_cast<KeySym>(0x01000000u + c);
}

}  // namespace qv::input
