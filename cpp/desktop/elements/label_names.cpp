/*
 * Tells by AT-SPI role alone, without asking any program, whether a nameless element takes its
 * name from a label inside or beside it, and strips a label's text down to a field name.
 */
#include "desktop/elements/label_names.hpp"

#include <atspi/atspi.h>

#include <string_view>

namespace qv::desktop::elements {

bool named_by_label_child(int role) {
  return role == ATSPI_ROLE_LIST_ITEM || role == ATSPI_ROLE_TREE_ITEM ||
         role == ATSPI_ROLE_TABLE_CELL || role == ATSPI_ROLE_PAGE_TAB;
}

bool names_its_parent(int parent_role, int child_role) {
  return child_role == ATSPI_ROLE_LABEL || child_role == ATSPI_ROLE_STATIC ||
         (parent_role == ATSPI_ROLE_TABLE_CELL && child_role == ATSPI_ROLE_TABLE_CELL);
}

bool lays_out_labels(int child_role) {
  return child_role == ATSPI_ROLE_PANEL || child_role == ATSPI_ROLE_FILLER;
}

bool named_by_its_label(int role) {
  return role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_ENTRY || role == ATSPI_ROLE_PASSWORD_TEXT;
}

std::string field_name_of_label(std::string label) {
  const auto ends_with = [&](std::string_view tail) {
    // Without the size test first, the unsigned subtraction would wrap on a label shorter than the
    // tail, and compare would throw.
    return label.size() >= tail.size() && label.compare(label.size() - tail.size(), tail.size(), tail) == 0;
  };
  const auto trim = [&] {
    while (!label.empty() && (label.back() == ' ' || label.back() == '\t')) label.pop_back();
  };
  trim();
  // A full-width colon ends labels of CJK forms.
  for (const std::string_view colon : {std::string_view(":"), std::string_view("\xEF\xBC\x9A")}) {
    if (ends_with(colon)) {
      label.resize(label.size() - colon.size());
      break;
    }
  }
  // Blanks before the colon go too: "Name : " becomes "Name :", then "Name ", then "Name"; a lone
  // ":" ends empty.
  trim();
  return label;
}

}  // namespace qv::desktop::elements
