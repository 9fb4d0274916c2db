// The key-text grammar and the virtual-key table: pure functions, no display.
#include "input/keys/key_text.hpp"

#include <gtest/gtest.h>

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "input/keys/virtual_keys.hpp"

namespace qv::input {

// Readable failures: "Char U+0061 held[1]" rather than bytes.
void PrintTo(const KeyStroke& k, std::ostream* os) {
  *os << (k.kind == KeyStroke::Kind::Char ? "Char U+" : "Key VK 0x") << std::hex
      << (k.kind == KeyStroke::Kind::Char ? static_cast<unsigned>(k.ch) : static_cast<unsigned>(k.vk))
      << std::dec << " held[";
  // Modifiers print as their enum numbers in the order held, with nothing between them: held[12]
  // is modifier 1 and then 2.
  for (Modifier m : k.held) *os << static_cast<int>(m);
  *os << "]";
}

namespace {

using Kind = KeyStroke::Kind;
using M = Modifier;

// A stroke that types a character; its vk stays 0. Strokes are compared whole, so the unused field
// must match what the parser leaves there.
KeyStroke ch(char32_t c, std::vector<Modifier> held = {}) {
  return KeyStroke{Kind::Char, c, 0, std::move(held)};
}
// A stroke that presses a virtual key; here the character stays 0.
KeyStroke key(int vk, std::vector<Modifier> held = {}) {
  return KeyStroke{Kind::Key, 0, vk, std::move(held)};
}

// `name` becomes part of the test's name, so it must be unique in the table and hold only letters,
// digits and underscores.
struct ParseCase {
  const char* name;
  std::string text;
  std::vector<KeyStroke> strokes;
};

class KeyTextParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(KeyTextParse, Strokes) {
  // The order of the held modifiers counts too. A mismatch is printed through PrintTo, which
  // GoogleTest finds because it stands in the namespace of KeyStroke.
  EXPECT_EQ(parse_key_text(GetParam().text), GetParam().strokes) << GetParam().text;
}

// Text outside braces gives characters and names in braces give keys: "5" would be a Char, while
// "{5}" is key 0x35. A modifier is held for the next stroke only, so in "{Ctrl}a{Delete}x" just
// the a has Control. With no stroke left to hold, the last modifier becomes the key:
// "a{Ctrl}{Shift}" ends with key 0x10 under Control. A braced character that has no key falls back
// to a Char, and "\r\n" counts as one line end.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyTextParse,
    ::testing::Values(
        ParseCase{"empty", "", {}},
        ParseCase{"plain", "aB1 ", {ch('a'), ch('B'), ch('1'), ch(' ')}},
        ParseCase{"braced_keys", "a{Enter}b{ESC}{F5}{NUMPAD5}",
                  {ch('a'), key(0x0D), ch('b'), key(0x1B), key(0x74), key(0x65)}},
        ParseCase{"names_any_case", "{enter}{Delete}{PAGEDOWN}{pageup}{Return}",
                  {key(0x0D), key(0x2E), key(0x22), key(0x21), key(0x0D)}},
        ParseCase{"single_character_names", "{A}{;}{ }{5}",
                  {key(0x41), key(0xBA), key(0x20), key(0x35)}},
        ParseCase{"words_of_the_key_tables", "{BACK}{LCTRL}{RALT}{CAPITAL}{PRINT}{ADD}{DECIMAL}",
                  {key(0x08), key(0xA2), key(0xA5), key(0x14), key(0x2A), key(0x6B), key(0x6E)}},
        ParseCase{"modifier_holds_next_char", "{Ctrl}a{Delete}x",
                  {ch('a', {M::Control}), key(0x2E), ch('x')}},
        ParseCase{"modifiers_accumulate", "{Ctrl}{Shift}{ESC}",
                  {key(0x1B, {M::Control, M::Shift})}},
        ParseCase{"modifier_names", "{control}{ALT}{Win}{shift}x",
                  {ch('x', {M::Control, M::Alt, M::Super, M::Shift})}},
        ParseCase{"repeated_modifier", "{Ctrl}{Ctrl}{A}", {key(0x41, {M::Control, M::Control})}},
        ParseCase{"trailing_modifiers_are_keys", "a{Ctrl}{Shift}",
                  {ch('a'), key(0x10, {M::Control})}},
        ParseCase{"braces_typed", "{{}x{}}", {ch('{'), ch('x'), ch('}')}},
        ParseCase{"lone_closing_brace", "a}b", {ch('a'), ch('}'), ch('b')}},
        ParseCase{"latin1_and_beyond", "é€", {ch(U'é'), ch(U'€')}},
        ParseCase{"cjk", "中文{Enter}", {ch(U'中'), ch(U'文'), key(0x0D)}},
        ParseCase{"outside_the_bmp", "😀", {ch(U'😀')}},
        ParseCase{"braced_character_without_key", "{中}", {ch(U'中')}},
        ParseCase{"line_ends", "a\nb\r\nc\td", {ch('a'), ch('\n'), ch('b'), ch('\n'), ch('c'),
                                              ch('\t'), ch('d')}}),
    [](const auto& info) { return std::string(info.param.name); });

// `says` is a part of the expected message, not the whole of it.
struct BadCase {
  const char* name;
  std::string text;
  const char* says;
};

class KeyTextRejects : public ::testing::TestWithParam<BadCase> {};

TEST_P(KeyTextRejects, WithAClearError) {
  try {
    parse_key_text(GetParam().text);
    // FAIL records the failure and returns from the test; it throws nothing that the handler below
    // could catch.
    FAIL() << "accepted: " << GetParam().text;
  } catch (const core::InvalidArgument& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().says), std::string::npos) << e.what();
    // Key text is often a password: what went wrong is named by its place.
    EXPECT_EQ(std::string(e.what()).find(GetParam().text), std::string::npos) << e.what();
  }
}

// Places count from 0 and name the opening brace: in "ab{Enterr}" it is character 2. F25 is
// refused because the function keys end at F24. The UTF-8 cases are a byte that never occurs, a
// three-byte character cut after two bytes, and "/" written in two bytes where one is enough.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyTextRejects,
    ::testing::Values(BadCase{"unclosed", "ab{Enter", "unclosed \"{\""},
                      BadCase{"unclosed_at_end", "ab{", "unclosed \"{\""},
                      BadCase{"empty_name", "a{}b", "empty key name"},
                      BadCase{"unknown_name", "ab{Enterr}", "unknown key name in key text at character 2"},
                      BadCase{"unknown_function_key", "{F25}", "unknown key name"},
                      BadCase{"password_with_braces", "Pa{ss}w0rd", "unknown key name in key text at character 2"},
                      BadCase{"control_character", std::string("a\x07"), "control character in key text at character 1"},
                      BadCase{"not_utf8", std::string("a\xff"), "not UTF-8"},
                      BadCase{"cut_utf8", std::string("a\xe4\xb8"), "not UTF-8"},
                      BadCase{"overlong_utf8", std::string("\xc0\xaf"), "not UTF-8"}),
    [](const auto& info) { return std::string(info.param.name); });

// A code maps to a key or to a pointer button, and the other field is 0.
struct VkCase {
  int vk;
  KeySym keysym;
  int button;
};

class VirtualKeyTable : public ::testing::TestWithParam<VkCase> {};

TEST_P(VirtualKeyTable, MapsToItsKeyOrButton) {
  const auto k = virtual_key(GetParam().vk);
  // Must be an ASSERT, as the lines below dereference the result.
  ASSERT_TRUE(k.has_value()) << GetParam().vk;
  EXPECT_EQ(k->keysym, GetParam().keysym) << std::hex << GetParam().vk;
  EXPECT_EQ(k->button, GetParam().button) << std::hex << GetParam().vk;
}

// Button numbers do not follow the order of the codes: 0x02 is button 3 and 0x04 is button 2.
// Ranges are checked mostly at their ends, where an offset error would show: 0x70 is F1, so F24 is
// 0x70 + 23 = 0x87. Letters give the lower-case keysym, since the key is named by what it types
// without Shift.
INSTANTIATE_TEST_SUITE_P(
    Table, VirtualKeyTable,
    ::testing::Values(
        // Pointer buttons are buttons, not keys.
        VkCase{0x01, 0, 1}, VkCase{0x02, 0, 3}, VkCase{0x04, 0, 2}, VkCase{0x05, 0, 8},
        // Modifiers: side-neutral codes press the left key.
        VkCase{0x10, XK_Shift_L, 0}, VkCase{0x11, XK_Control_L, 0}, VkCase{0x12, XK_Alt_L, 0},
        VkCase{0xA0, XK_Shift_L, 0}, VkCase{0xA1, XK_Shift_R, 0}, VkCase{0xA3, XK_Control_R, 0},
        VkCase{0xA4, XK_Alt_L, 0}, VkCase{0xA5, XK_Alt_R, 0}, VkCase{0x5B, XK_Super_L, 0},
        VkCase{0x5C, XK_Super_R, 0},
        // PrintScreen is written as VK_PRINT; it and VK_SNAPSHOT are the Print key.
        VkCase{0x2A, XK_Print, 0}, VkCase{0x2C, XK_Print, 0},
        VkCase{0x08, XK_BackSpace, 0}, VkCase{0x0D, XK_Return, 0}, VkCase{0x1B, XK_Escape, 0},
        VkCase{0x21, XK_Prior, 0}, VkCase{0x22, XK_Next, 0}, VkCase{0x2E, XK_Delete, 0},
        VkCase{0x14, XK_Caps_Lock, 0}, VkCase{0x90, XK_Num_Lock, 0}, VkCase{0x91, XK_Scroll_Lock, 0},
        // Ranges: digits, letters (the unshifted keysym), keypad, function keys.
        VkCase{0x30, XK_0, 0}, VkCase{0x39, XK_9, 0}, VkCase{0x41, XK_a, 0}, VkCase{0x5A, XK_z, 0},
        VkCase{0x60, XK_KP_0, 0}, VkCase{0x69, XK_KP_9, 0}, VkCase{0x6B, XK_KP_Add, 0},
        VkCase{0x6D, XK_KP_Subtract, 0}, VkCase{0x6E, XK_KP_Decimal, 0},
        VkCase{0x6F, XK_KP_Divide, 0}, VkCase{0x6A, XK_KP_Multiply, 0},
        VkCase{0x70, XK_F1, 0}, VkCase{0x7B, XK_F12, 0}, VkCase{0x87, XK_F24, 0},
        // The punctuation keys of a US keyboard.
        VkCase{0xC0, XK_grave, 0}, VkCase{0xBD, XK_minus, 0}, VkCase{0xBB, XK_equal, 0},
        VkCase{0xDB, XK_bracketleft, 0}, VkCase{0xDD, XK_bracketright, 0},
        VkCase{0xBA, XK_semicolon, 0}, VkCase{0xDE, XK_apostrophe, 0},
        VkCase{0xDC, XK_backslash, 0}, VkCase{0xBC, XK_comma, 0}, VkCase{0xBE, XK_period, 0},
        VkCase{0xBF, XK_slash, 0},
        VkCase{0xAD, XF86XK_AudioMute, 0}, VkCase{0xA6, XF86XK_Back, 0}));

TEST(VirtualKeys, CodesWithoutAKeyAreRefusedByNumber) {
  // Several of these border on valid ranges: 0x3A follows the digit 9 at 0x39, and 0x40 comes just
  // before the letter A at 0x41. The last two do not fit a byte, so the lookup has to check its
  // range at both ends.
  for (int vk : {0x00, 0x07, 0x0A, 0x3A, 0x40, 0xFF, 0x100, -1}) {
    EXPECT_FALSE(virtual_key(vk).has_value()) << std::hex << vk;
  }
  try {
    require_virtual_key(0x07);
    FAIL();
  } catch (const core::InvalidArgument& e) {
    // The code is printed with two hex digits, so 7 appears as 0x07.
    EXPECT_STREQ(e.what(), "virtual key 0x07 has no key on this desktop");
  }
}

TEST(VirtualKeys, CharactersHaveKeysyms) {
  EXPECT_EQ(keysym_of_char(U'a'), KeySym{XK_a});
  EXPECT_EQ(keysym_of_char(U'~'), KeySym{XK_asciitilde});
  // Latin-1 characters have keysyms equal to their code points, here 0xE9.
  EXPECT_EQ(keysym_of_char(U'é'), KeySym{XK_eacute});
  // Characters without an older keysym use 0x01000000 plus the code point: U+4E2D gives
  // 0x01004E2D, and U+1F600 below gives 0x0101F600.
  EXPECT_EQ(keysym_of_char(U'中'), KeySym{0x01004E2D});
  EXPECT_EQ(keysym_of_char(U'😀'), KeySym{0x0101F600});
  // Line feed and tab are the control characters that do have a key, and a line feed presses
  // Return, not the separate Linefeed keysym.
  EXPECT_EQ(keysym_of_char(U'\n'), KeySym{XK_Return});
  EXPECT_EQ(keysym_of_char(U'\t'), KeySym{XK_Tab});
  // The range is tested on both sides of ASCII: U+007F is Delete and U+0085 is a control character
  // above it, and neither may pass as a Latin-1 keysym.
  for (char32_t c : {U'\0', U'\x07', U'\x1b', U'\x7f', U'\x85'}) {
    EXPECT_FALSE(keysym_of_char(c).has_value()) << static_cast<unsigned>(c);
  }
}

}  // namespace
}  // namespace qv::input
