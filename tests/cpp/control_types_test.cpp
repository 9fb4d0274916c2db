/*
 * Checks the mapping from AT-SPI roles to control type names, and the list of names that are
 * accepted as control types. A role alone does not settle the type: the parent's role, and for
 * menu items the grandparent's too, can change it. Tables pin single combinations, and a sweep
 * over the role numbers ties the mapping to the list, so that the mapping cannot return a name the
 * list lacks.
 */
#include <gtest/gtest.h>

#include <atspi/atspi.h>

#include <set>

#include "desktop/elements/control_types.hpp"

namespace qv::desktop::elements {
namespace {

// The roles are held as plain integers, the form in which they are passed to the mapping and
// printed on failure.
struct RoleCase {
  int role;
  int parent_role;
  const char* type;
};

TEST(ControlTypes, RolesMapToTheirControlTypes) {
  // The parent matters most for containers: a filler is a pane under a frame but a window directly
  // under an application. Popup menus and tool tips keep their own types even there. A role with
  // no closer match, such as an unknown one under a filler, becomes CustomControl. The grandparent
  // is left out here, so these rows also pin the result of the two-argument call.
  const RoleCase cases[] = {
      {ATSPI_ROLE_FRAME, ATSPI_ROLE_APPLICATION, "WindowControl"},
      {ATSPI_ROLE_DIALOG, ATSPI_ROLE_APPLICATION, "WindowControl"},
      {ATSPI_ROLE_FILE_CHOOSER, ATSPI_ROLE_APPLICATION, "WindowControl"},
      {ATSPI_ROLE_PUSH_BUTTON, ATSPI_ROLE_FILLER, "ButtonControl"},
      {ATSPI_ROLE_TOGGLE_BUTTON, ATSPI_ROLE_FILLER, "ButtonControl"},
      {ATSPI_ROLE_CHECK_BOX, ATSPI_ROLE_FILLER, "CheckBoxControl"},
      {ATSPI_ROLE_RADIO_BUTTON, ATSPI_ROLE_FILLER, "RadioButtonControl"},
      {ATSPI_ROLE_TEXT, ATSPI_ROLE_FILLER, "EditControl"},
      {ATSPI_ROLE_ENTRY, ATSPI_ROLE_FILLER, "EditControl"},
      {ATSPI_ROLE_PASSWORD_TEXT, ATSPI_ROLE_FILLER, "EditControl"},
      {ATSPI_ROLE_DOCUMENT_WEB, ATSPI_ROLE_SCROLL_PANE, "DocumentControl"},
      {ATSPI_ROLE_COMBO_BOX, ATSPI_ROLE_FILLER, "ComboBoxControl"},
      {ATSPI_ROLE_LIST_BOX, ATSPI_ROLE_FILLER, "ListControl"},
      {ATSPI_ROLE_LIST_ITEM, ATSPI_ROLE_LIST_BOX, "ListItemControl"},
      {ATSPI_ROLE_MENU_BAR, ATSPI_ROLE_FILLER, "MenuBarControl"},
      // A menu is an item of the bar or menu it opens from, the list of a
      // combo box, a menu elsewhere.
      {ATSPI_ROLE_MENU, ATSPI_ROLE_MENU_BAR, "MenuItemControl"},
      {ATSPI_ROLE_MENU, ATSPI_ROLE_MENU, "MenuItemControl"},
      {ATSPI_ROLE_MENU, ATSPI_ROLE_COMBO_BOX, "ListControl"},
      {ATSPI_ROLE_MENU, ATSPI_ROLE_INVALID, "MenuControl"},
      {ATSPI_ROLE_MENU_ITEM, ATSPI_ROLE_MENU, "MenuItemControl"},
      {ATSPI_ROLE_CHECK_MENU_ITEM, ATSPI_ROLE_MENU, "MenuItemControl"},
      {ATSPI_ROLE_TEAROFF_MENU_ITEM, ATSPI_ROLE_MENU, "MenuItemControl"},
      {ATSPI_ROLE_LABEL, ATSPI_ROLE_FILLER, "TextControl"},
      {ATSPI_ROLE_STATIC, ATSPI_ROLE_FILLER, "TextControl"},
      {ATSPI_ROLE_FILLER, ATSPI_ROLE_FRAME, "PaneControl"},
      // What an application holds directly is a window, whatever its role
      // (a Qt window made of a plain widget is a filler).
      {ATSPI_ROLE_FILLER, ATSPI_ROLE_APPLICATION, "WindowControl"},
      {ATSPI_ROLE_PANEL, ATSPI_ROLE_APPLICATION, "WindowControl"},
      {ATSPI_ROLE_UNKNOWN, ATSPI_ROLE_APPLICATION, "WindowControl"},
      {ATSPI_ROLE_POPUP_MENU, ATSPI_ROLE_APPLICATION, "MenuControl"},
      {ATSPI_ROLE_SCROLL_PANE, ATSPI_ROLE_FILLER, "PaneControl"},
      {ATSPI_ROLE_GROUPING, ATSPI_ROLE_FILLER, "GroupControl"},
      {ATSPI_ROLE_FORM, ATSPI_ROLE_DOCUMENT_WEB, "GroupControl"},
      {ATSPI_ROLE_PAGE_TAB_LIST, ATSPI_ROLE_FILLER, "TabControl"},
      {ATSPI_ROLE_PAGE_TAB, ATSPI_ROLE_PAGE_TAB_LIST, "TabItemControl"},
      {ATSPI_ROLE_TREE_TABLE, ATSPI_ROLE_SCROLL_PANE, "TreeControl"},
      {ATSPI_ROLE_TREE_ITEM, ATSPI_ROLE_TREE, "TreeItemControl"},
      {ATSPI_ROLE_TABLE, ATSPI_ROLE_SCROLL_PANE, "TableControl"},
      {ATSPI_ROLE_TABLE_CELL, ATSPI_ROLE_TABLE, "DataItemControl"},
      {ATSPI_ROLE_TABLE_COLUMN_HEADER, ATSPI_ROLE_TABLE, "HeaderItemControl"},
      {ATSPI_ROLE_HEADER, ATSPI_ROLE_DOCUMENT_WEB, "HeaderControl"},
      {ATSPI_ROLE_LINK, ATSPI_ROLE_PARAGRAPH, "HyperlinkControl"},
      {ATSPI_ROLE_ICON, ATSPI_ROLE_FILLER, "ImageControl"},
      {ATSPI_ROLE_PROGRESS_BAR, ATSPI_ROLE_FILLER, "ProgressBarControl"},
      {ATSPI_ROLE_SLIDER, ATSPI_ROLE_FILLER, "SliderControl"},
      {ATSPI_ROLE_SPIN_BUTTON, ATSPI_ROLE_FILLER, "SpinnerControl"},
      {ATSPI_ROLE_SCROLL_BAR, ATSPI_ROLE_SCROLL_PANE, "ScrollBarControl"},
      {ATSPI_ROLE_SEPARATOR, ATSPI_ROLE_MENU, "SeparatorControl"},
      {ATSPI_ROLE_STATUS_BAR, ATSPI_ROLE_FILLER, "StatusBarControl"},
      {ATSPI_ROLE_TOOL_BAR, ATSPI_ROLE_FILLER, "ToolBarControl"},
      {ATSPI_ROLE_TOOL_TIP, ATSPI_ROLE_APPLICATION, "ToolTipControl"},
      {ATSPI_ROLE_TITLE_BAR, ATSPI_ROLE_FRAME, "TitleBarControl"},
      {ATSPI_ROLE_CALENDAR, ATSPI_ROLE_FILLER, "CalendarControl"},
      {ATSPI_ROLE_UNKNOWN, ATSPI_ROLE_FILLER, "CustomControl"},
      {ATSPI_ROLE_REDUNDANT_OBJECT, ATSPI_ROLE_FILLER, "CustomControl"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(control_type_of_role(c.role, c.parent_role), c.type)
        << "role " << c.role << " under " << c.parent_role;
  }
}

TEST(ControlTypes, TheItemsOfAComboBoxMenuAreListItems) {
  struct Case {
    int role, parent_role, grandparent_role;
    const char* type;
  };
  // The grandparent turns an item into a list item only when the menu between them belongs to a
  // combo box. The same menu item under a menu of a menu bar stays a MenuItemControl, and a label
  // keeps its type even inside a combo box's menu.
  const Case cases[] = {
      {ATSPI_ROLE_MENU_ITEM, ATSPI_ROLE_MENU, ATSPI_ROLE_COMBO_BOX, "ListItemControl"},
      {ATSPI_ROLE_CHECK_MENU_ITEM, ATSPI_ROLE_MENU, ATSPI_ROLE_COMBO_BOX, "ListItemControl"},
      {ATSPI_ROLE_MENU_ITEM, ATSPI_ROLE_MENU, ATSPI_ROLE_MENU_BAR, "MenuItemControl"},
      {ATSPI_ROLE_MENU_ITEM, ATSPI_ROLE_MENU, ATSPI_ROLE_FILLER, "MenuItemControl"},
      // A menu inside a combo box's menu is a submenu, not a choice.
      {ATSPI_ROLE_MENU, ATSPI_ROLE_MENU, ATSPI_ROLE_COMBO_BOX, "MenuItemControl"},
      {ATSPI_ROLE_LABEL, ATSPI_ROLE_MENU, ATSPI_ROLE_COMBO_BOX, "TextControl"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(control_type_of_role(c.role, c.parent_role, c.grandparent_role), c.type)
        << "role " << c.role << " under " << c.parent_role << " under " << c.grandparent_role;
  }
}

TEST(ControlTypes, NamesStartWithControlAndCoverEveryRole) {
  const auto& names = control_type_names();
  // Stops the test here if the list is empty, because front() on an empty container is undefined.
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "Control");
  const std::set<std::string> unique(names.begin(), names.end());
  // A set drops duplicates, so the sizes agree only when each name is listed once.
  EXPECT_EQ(unique.size(), names.size()) << "a name is listed twice";
  // None of the role tables above yields these names, so the list has to carry them on its own
  // account.
  for (const char* extra : {"SplitButtonControl", "ThumbControl", "SemanticZoomControl",
                            "AppBarControl", "DataGridControl"}) {
    EXPECT_TRUE(unique.count(extra)) << extra;
  }
  // AT-SPI roles are consecutive numbers from 0, and the last enumerator is an end marker, not a
  // role. Looping up to it takes in roles that the tables above do not mention, and follows the
  // installed header when roles are added.
  for (int role = 0; role < ATSPI_ROLE_LAST_DEFINED; ++role) {
    // The two parents reach different branches: a menu with no valid parent is a MenuControl,
    // while under a menu bar it is a MenuItemControl.
    for (int parent : {ATSPI_ROLE_INVALID, ATSPI_ROLE_MENU_BAR}) {
      const std::string type = control_type_of_role(role, parent);
      EXPECT_TRUE(is_control_type_name(type)) << type << " of role " << role;
    }
  }
}

TEST(ControlTypes, UnknownNamesAreNotControlTypes) {
  // Names must match exactly: the suffix, the capitals and the absence of blanks all count.
  for (const char* bad : {"", "Button", "buttoncontrol", "WindowControl "}) {
    // The quotes in the message make the empty name and the trailing blank visible.
    EXPECT_FALSE(is_control_type_name(bad)) << '"' << bad << '"';
  }
}

}  // namespace
}  // namespace qv::desktop::elements
