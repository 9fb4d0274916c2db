#include "input/keys/key_text.hpp"

#include <string>

#include "core/errors.hpp"
#include "core/utf8.hpp"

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

// The errors name places, never the text: key text is often a password, and
// error texts end up in the run log.
std::vector<KeyStroke> parse_key_text(std::string_view text) {
  const std::u32string s = core::decode_utf8(text, "key text");
  std::vector<KeyStroke> out;
  std::vector<Modifier> held;

  size_t i = 0;
  auto add_char = [&](char32_t c) {
    if (!keysym_of_char(c)) {
      throw core::InvalidArgument("no key types the control character in key text at character " +
                                  std::to_string(i));
    }
    KeyStroke k;
    k.kind = KeyStroke::Kind::Char;
    k.ch = c;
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

  while (i < s.size()) {
    const char32_t c = s[i];
    if (c != U'{') {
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
    if (close == std::u32string::npos) {
      throw core::InvalidArgument("unclosed \"{\" in key text at character " + std::to_string(i));
    }
    const std::u32string name = s.substr(i + 1, close - i - 1);
    if (name.empty()) {
      throw core::InvalidArgument("empty key name \"{}\" in key text at character " +
                                  std::to_string(i));
    }
    const std::string word = core::encode_utf8(name);
    if (auto m = modifier_named(word)) {
      held.push_back(*m);
    } else if (auto vk = virtual_key_named(word)) {
      add_key(*vk);
    } else if (name.size() == 1) {
      add_char(name[0]);  // a character with no key of its own: typed as itself
    } else {
      throw core::InvalidArgument("unknown key name in key text at character " + std::to_string(i));
    }
    i = close + 1;
  }
  // Modifiers with nothing after them: the last is pressed as a key while
  // the ones before it are held ("{Ctrl}{Shift}" is Ctrl+Shift).
  if (!held.empty()) {
    const Modifier last = held.back();
    held.pop_back();
    add_key(vk_of_modifier(last));
  }
  return out;
}

bool gives_character(const KeyStroke& s) {
  if (s.kind != KeyStroke::Kind::Char) return false;
  for (Modifier m : s.held) {
    if (m != Modifier::Shift) return false;
  }
  return true;
}

}  // namespace qv::input
