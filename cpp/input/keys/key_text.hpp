#pragma once
// Key text: characters are typed as they are; a key name in braces presses
// that key ("{Enter}", "{F5}", "{NUMPAD3}"); a modifier name in braces
// ("{Ctrl}", "{Shift}", "{Alt}", "{Win}") holds that modifier for the next
// key or character. "{{}" and "{}}" type a brace.
#include <string>
#include <string_view>
#include <vector>

#include "input/keys/virtual_keys.hpp"

namespace qv::input {

struct KeyStroke {
  enum class Kind { Char, Key };
  Kind kind = Kind::Char;
  char32_t ch = 0;              // Kind::Char: the character
  int vk = 0;                   // Kind::Key: the virtual key
  std::vector<Modifier> held;   // held around it, in the order written
  bool operator==(const KeyStroke&) const = default;
};

// Parses UTF-8 key text. Raises core::InvalidArgument for text that is not
// UTF-8, an unclosed or empty brace, an unknown key name or a control
// character that no key types; nothing is typed from text that fails.
// Modifiers written last, with nothing after them, are pressed and released
// as keys. "\r\n" is one Enter.
std::vector<KeyStroke> parse_key_text(std::string_view text);

// A stroke that gives a character: Shift may be held, a shortcut's Ctrl,
// Alt or Win give none.
bool gives_character(const KeyStroke& s);

}  // namespace qv::input
