#pragma once
// Elements named by a label inside: toolkits leave the name of a list box
// row or a tree view cell empty and put its text in a label among its
// children. Fields named by the label that labels them.
#include <string>

namespace qv::desktop::elements {

// Whether an element of `role` with an empty name goes by such a label.
bool named_by_label_child(int role);
// Whether a child of `child_role` names its parent of `parent_role` (one
// named by a label child) with its own name where that is not empty: a
// label; a cell of a cell, since a GTK tree view column that shows several
// things (an icon and a name) is one cell holding a cell for each.
bool names_its_parent(int parent_role, int child_role);
// Whether a nameless child of `child_role` is a box that lays out its
// parent's inside, whose own labels name that parent as its children would:
// GTK 4 puts a list item's label and icon in one (a drop-down's choices).
bool lays_out_labels(int child_role);

// Whether an element of `role` with an empty name goes by the label that
// says it labels it (labelling_name in accessible_reads.hpp): a field whose
// label lies beside it, as a person reads the field's name off the form.
bool named_by_its_label(int role);
// The name a field takes from the text of its label: without the colon
// that ends a label in a form ("Name:" names the field "Name").
std::string field_name_of_label(std::string label);

}  // namespace qv::desktop::elements
