// Key text read as an edit that needs no keys: what an element that refuses
// the focus can still take through its editable text.
#include "input/landing/text_insertion.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "input/keys/key_text.hpp"

namespace qv::input {
namespace {

struct EditCase {
  const char* text;
  std::optional<TextEdit> edit;
};

TEST(TextInsertion, KeyTextAsAnEdit) {
  const EditCase cases[] = {
      {"abc", TextEdit{false, U"abc"}},
      {"中文 ß", TextEdit{false, U"中文 ß"}},
      {"", TextEdit{false, U""}},
      // The clearing of a typing command, with Delete or Backspace.
      {"{Ctrl}a{Delete}new", TextEdit{true, U"new"}},
      {"{Ctrl}A{BACK}", TextEdit{true, U""}},
      {"{Ctrl}a{DEL}", TextEdit{true, U""}},
      // The same strokes later in the text are keys, not a clearing.
      {"x{Ctrl}a{Delete}", std::nullopt},
      {"{Ctrl}a", std::nullopt},
      {"{Ctrl}ab", std::nullopt},
      {"{Ctrl}{Shift}a{Delete}", std::nullopt},
      {"a{Enter}b", std::nullopt},
      {"ab{Left}", std::nullopt},
      {"{Shift}a", std::nullopt},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<TextEdit> got = text_edit_of(parse_key_text(c.text));
    ASSERT_EQ(got.has_value(), c.edit.has_value());
    if (!got) continue;
    EXPECT_EQ(got->clear, c.edit->clear);
    EXPECT_TRUE(got->chars == c.edit->chars);
  }
}

}  // namespace
}  // namespace qv::input
