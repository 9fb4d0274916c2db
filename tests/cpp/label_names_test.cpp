#include <gtest/gtest.h>

#include <string>

#include "desktop/elements/label_names.hpp"

namespace qv::desktop::elements {
namespace {

TEST(LabelNames, AFieldTakesItsLabelWithoutTheColonThatEndsIt) {
  const struct {
    const char* label;
    const char* name;
  } cases[] = {
      {"Name:", "Name"},
      {"Name", "Name"},
      {"File name: ", "File name"},
      {"Name :", "Name"},
      {"\xE5\x90\x8D\xE7\xA7\xB0\xEF\xBC\x9A", "\xE5\x90\x8D\xE7\xA7\xB0"},  // a full-width colon
      // Only the one colon that ends it: the rest is the label's own text.
      {"Ratio 1:2", "Ratio 1:2"},
      {"Time::", "Time:"},
      {":", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(field_name_of_label(c.label), c.name) << c.label;
}

}  // namespace
}  // namespace qv::desktop::elements
