#pragma once
// Virtual-key codes (the numbers scripts hold in Keys.VK_*) and what they
// are on an X11 desktop: a keysym to press, or a pointer button.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::input {

using KeySym = std::uint32_t;  // an X keysym; 0 for none

enum class Modifier { Shift, Control, Alt, Super };

struct VirtualKey {
  KeySym keysym = 0;  // the key to press, 0 when the code is a pointer button
  int button = 0;     // X pointer button (1 left, 2 middle, 3 right, 8, 9), else 0
};

// What a virtual-key code stands for; none for a code with no key here.
std::optional<VirtualKey> virtual_key(int vk);
// As above, raising core::InvalidArgument that names the code.
VirtualKey require_virtual_key(int vk);

// A key name as written between braces in key text: a virtual-key name
// without its "VK_" prefix ("RETURN", "NUMPAD5"), one of the short words
// ("ENTER", "ESC", "PAGEUP", "LCTRL", ...), compared without regard to case,
// or a single character ("A", ";", " "), which names the key of that
// character. Answers the virtual-key code; none for an unknown name.
std::optional<int> virtual_key_named(std::string_view name);

// The modifier a braced word holds ("Ctrl", "Control", "Shift", "Alt",
// "Win", any case); none for other words.
std::optional<Modifier> modifier_named(std::string_view name);

// The key that holds a modifier.
KeySym modifier_keysym(Modifier m);

// The keysym that produces a character: Latin-1 keysyms for U+0020..U+00FF,
// the Unicode keysyms (0x01000000 + code point) above; Return for "\n" and
// "\r", Tab for "\t". None for other control characters.
std::optional<KeySym> keysym_of_char(char32_t c);

}  // namespace qv::input
