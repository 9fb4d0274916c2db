/*
 * Turns a string of key text into the key strokes to send, and converts between UTF-8 and code
 * points. parse_key_text decodes the whole string first, so malformed UTF-8 is refused before any
 * brace is looked at. It then walks the characters: plain ones become strokes as they stand, and
 * names in braces become modifiers, keys or single characters. Modifiers gather in one list, which
 * the next stroke takes whole and leaves empty.
 */
#include "input/key_text.hpp"

#include <cstdio>
#include <string>

#include "core/errors.hpp"

namespace qv::input {

namespace {

constexpr int kVkShift = 0x10;
constexpr int kVkControl = 0x11;
constexpr int kVkMenu = 0x12;
constexpr int kVkLWin = 0x5B;

int vk_of_modifier(Modifier m) {
  switch (m) {
    case Modifier::Shift: return kVkShift;
    case Modifier::Control: return kVkControl;
    case Modifier::Alt: return kVkMenu;
    case Modifier::Super: return kVkLWin;
  }
  return 0;
}

}  // namespace

// Code points are not checked here: a surrogate would come out as three bytes that decode_utf8
// refuses. U+20AC takes the three-byte branch and gives E2 82 AC.
std::string encode_utf8(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}


std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t c = 0;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1;
      c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2;
      c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3;
      c = b & 0x07;
    } else {
      throw core::InvalidArgument("key text is not UTF-8 (byte " + std::to_string(i) + ")");
    }
    // Checked before the loop below reads text[i + k]: a lone E2 82 at the end has i + 2 equal to
    // the size and is refused.
    if (i + static_cast<size_t>(extra) >= text.size() && extra > 0) {
      throw core::InvalidArgument("key text is not UTF-8 (cut short at byte " + std::to_string(i) + ")");
    }
    for (int k = 1; k <= extra; ++k) {
      const auto cb = static_cast<unsigned char>(text[i + k]);
      if ((cb & 0xC0) != 0x80) {
        throw core::InvalidArgument("key text is not UTF-8 (byte " + std::to_string(i + k) + ")");
      }
      c = (c << 6) | (cb & 0x3F);
    }
    // Indexed by the number of continuation bytes: the smallest code point that needs that length.
    // C0 80 decodes to 0, below 0x80, so the overlong form is refused, as are surrogates and
    // values past U+10FFFF.
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      throw core::InvalidArgument("key text is not UTF-8 (byte " + std::to_string(i) + ")");
    }
    out.push_back(c);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

std::vector<KeyStroke> parse_key_text(std::string_view text) {
  const std::u32string s = decode_utf8(text);
  std::vector<KeyStroke> out;
  std::vector<Modifier> held;

  auto add_char = [&](char32_t c) {
    if (!keysym_of_char(c)) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
      throw core::InvalidArgument(std::string("no key types the control character ") + buf);
    }
    KeyStroke k;
    k.kind = KeyStroke::Kind::Char;
    k.ch = c;
    // The move hands over the gathered modifiers; the clear makes sure the list is empty for the
    // next stroke, which a move alone does not promise for every type.
    k.held = std::move(held);
    held.clear();
    out.push_back(std::move(k));
  };
  auto add_key = [&](int vk) {
    KeyStroke k;
    k.kind = KeyStroke::Kind::Key;
    k.vk = vk;
    k.held = std::move(held);
    held.clear();
    out.push_back(std::move(k));
  };

  size_t i = 0;
  while (i < s.size()) {
    const char32_t c = s[i];
    if (c != U'{') {
      // CR LF is one line break and gives one stroke; a CR on its own goes to add_char unchanged.
      if (c == U'\r' && i + 1 < s.size() && s[i + 1] == U'\n') {
        add_char(U'\n');
        i += 2;
        continue;
      }
      add_char(c);
      ++i;
      continue;
    }
    // "{}}" names the closing brace; otherwise the name runs to the first "}".
    size_t close;
    if (i + 2 < s.size() && s[i + 1] == U'}' && s[i + 2] == U'}') {
      close = i + 2;
    } else {
      close = s.find(U'}', i + 1);
    }
    // Positions in the brace errors count characters, while those from decode_utf8 count bytes.
    if (close == std::u32string::npos) {
      throw core::InvalidArgument("unclosed \"{\" in key text at character " + std::to_string(i));
    }
    const std::u32string name = s.substr(i + 1, close - i - 1);
    if (name.empty()) {
      throw core::InvalidArgument("empty key name \"{}\" in key text at character " +
                                  std::to_string(i));
    }
    const std::string word = encode_utf8(name);
    // Modifiers are looked up first, so a word known to both tables is held for the next stroke,
    // not pressed.
    if (auto m = modifier_named(word)) {
      held.push_back(*m);
    } else if (auto vk = virtual_key_named(word)) {
      add_key(*vk);
    } else if (name.size() == 1) {
      add_char(name[0]);  // a character with no key of its own: typed as itself
    } else {
      throw core::InvalidArgument("unknown key name \"{" + word + "}\" in key text");
    }
    i = close + 1;
  }
  // Modifiers with nothing after them: the last is pressed as a key while
  // the ones before it are held ("{Ctrl}{Shift}" is Ctrl+Shift).
  if (!held.empty()) {
    const Modifier last = held.back();
    held.pop_back();
    // add_key takes what is left in the list, so the earlier modifiers become this stroke's held
    // ones.
    add_key(vk_of_modifier(last));
  }
  return out;
}

}  // namespace qv::input
