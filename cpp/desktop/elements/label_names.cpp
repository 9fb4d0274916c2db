#include "desktop/elements/label_names.hpp"

#include <atspi/atspi.h>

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

}  // namespace qv::desktop::elements
