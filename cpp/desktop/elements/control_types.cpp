/*
 * Translates AT-SPI roles into UI Automation control type names. One table gives each role its
 * type regardless of position, and control_type_of_role lays a few rules about the parent and
 * grandparent over it, falling back to the table when none applies. The predicates tell callers
 * which roles those rules concern, so that ancestors need reading only for them. The list of known
 * names is kept apart from the table, so a type added to one must be added to the other by hand.
 */
#include "desktop/elements/control_types.hpp"

#include <atspi/atspi.h>

#include <algorithm>
#include <string_view>

namespace qv::desktop::elements {

namespace {

// The table by role alone. It returns string literals and never null, so callers may keep the
// pointer or view it without copying. is_generic_role decides by the text returned here, so
// renaming a type changes that answer too.
const char* type_of_role(int role) {
  switch (role) {
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_DIALOG:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_ALERT:
    case ATSPI_ROLE_FILE_CHOOSER:
    case ATSPI_ROLE_COLOR_CHOOSER:
    case ATSPI_ROLE_FONT_CHOOSER:
      return "WindowControl";
    case ATSPI_ROLE_PUSH_BUTTON:
    case ATSPI_ROLE_TOGGLE_BUTTON:
      return "ButtonControl";
    case ATSPI_ROLE_PUSH_BUTTON_MENU:
      return "SplitButtonControl";
    case ATSPI_ROLE_CHECK_BOX:
      return "CheckBoxControl";
    case ATSPI_ROLE_RADIO_BUTTON:
      return "RadioButtonControl";
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_PASSWORD_TEXT:
    case ATSPI_ROLE_EDITBAR:
    case ATSPI_ROLE_DATE_EDITOR:
      return "EditControl";
    case ATSPI_ROLE_DOCUMENT_TEXT:
    case ATSPI_ROLE_DOCUMENT_FRAME:
    case ATSPI_ROLE_DOCUMENT_WEB:
    case ATSPI_ROLE_DOCUMENT_EMAIL:
    case ATSPI_ROLE_DOCUMENT_PRESENTATION:
    case ATSPI_ROLE_DOCUMENT_SPREADSHEET:
    case ATSPI_ROLE_TERMINAL:
      return "DocumentControl";
    case ATSPI_ROLE_COMBO_BOX:
      return "ComboBoxControl";
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_BOX:
    case ATSPI_ROLE_DESCRIPTION_LIST:
      return "ListControl";
    case ATSPI_ROLE_LIST_ITEM:
    case ATSPI_ROLE_DESCRIPTION_TERM:
    case ATSPI_ROLE_DESCRIPTION_VALUE:
      return "ListItemControl";
    case ATSPI_ROLE_MENU_BAR:
      return "MenuBarControl";
    case ATSPI_ROLE_MENU:
    case ATSPI_ROLE_POPUP_MENU:
      return "MenuControl";
    case ATSPI_ROLE_MENU_ITEM:
    case ATSPI_ROLE_CHECK_MENU_ITEM:
    case ATSPI_ROLE_RADIO_MENU_ITEM:
    case ATSPI_ROLE_TEAROFF_MENU_ITEM:
      return "MenuItemControl";
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC:
    case ATSPI_ROLE_CAPTION:
    case ATSPI_ROLE_ACCELERATOR_LABEL:
    case ATSPI_ROLE_HEADING:
    case ATSPI_ROLE_PARAGRAPH:
      return "TextControl";
    // Being in this group also makes a role generic, except the application and desktop frame:
    // moving a role in or out changes whether it becomes a WindowControl right below an
    // application.
    case ATSPI_ROLE_FILLER:
    case ATSPI_ROLE_PANEL:
    case ATSPI_ROLE_SCROLL_PANE:
    case ATSPI_ROLE_VIEWPORT:
    case ATSPI_ROLE_LAYERED_PANE:
    case ATSPI_ROLE_ROOT_PANE:
    case ATSPI_ROLE_GLASS_PANE:
    case ATSPI_ROLE_SPLIT_PANE:
    case ATSPI_ROLE_INTERNAL_FRAME:
    case ATSPI_ROLE_OPTION_PANE:
    case ATSPI_ROLE_DIRECTORY_PANE:
    case ATSPI_ROLE_DESKTOP_FRAME:
    case ATSPI_ROLE_APPLICATION:
    case ATSPI_ROLE_PAGE:
    case ATSPI_ROLE_EMBEDDED:
    case ATSPI_ROLE_CANVAS:
    case ATSPI_ROLE_DRAWING_AREA:
      return "PaneControl";
    // These are not generic: a grouping right below an application stays a GroupControl.
    case ATSPI_ROLE_GROUPING:
    case ATSPI_ROLE_SECTION:
    case ATSPI_ROLE_FORM:
    case ATSPI_ROLE_ARTICLE:
    case ATSPI_ROLE_LANDMARK:
    case ATSPI_ROLE_BLOCK_QUOTE:
    case ATSPI_ROLE_FOOTER:
    case ATSPI_ROLE_INFO_BAR:
    case ATSPI_ROLE_NOTIFICATION:
      return "GroupControl";
    case ATSPI_ROLE_PAGE_TAB_LIST:
      return "TabControl";
    case ATSPI_ROLE_PAGE_TAB:
      return "TabItemControl";
    case ATSPI_ROLE_TREE:
    case ATSPI_ROLE_TREE_TABLE:
      return "TreeControl";
    case ATSPI_ROLE_TREE_ITEM:
      return "TreeItemControl";
    case ATSPI_ROLE_TABLE:
      return "TableControl";
    case ATSPI_ROLE_TABLE_ROW:
    case ATSPI_ROLE_TABLE_CELL:
      return "DataItemControl";
    case ATSPI_ROLE_COLUMN_HEADER:
    case ATSPI_ROLE_ROW_HEADER:
    case ATSPI_ROLE_TABLE_COLUMN_HEADER:
    case ATSPI_ROLE_TABLE_ROW_HEADER:
      return "HeaderItemControl";
    case ATSPI_ROLE_HEADER:
      return "HeaderControl";
    case ATSPI_ROLE_LINK:
      return "HyperlinkControl";
    case ATSPI_ROLE_IMAGE:
    case ATSPI_ROLE_ICON:
    case ATSPI_ROLE_DESKTOP_ICON:
    case ATSPI_ROLE_ANIMATION:
    case ATSPI_ROLE_IMAGE_MAP:
    case ATSPI_ROLE_CHART:
      return "ImageControl";
    case ATSPI_ROLE_PROGRESS_BAR:
    case ATSPI_ROLE_LEVEL_BAR:
      return "ProgressBarControl";
    case ATSPI_ROLE_SLIDER:
    case ATSPI_ROLE_DIAL:
      return "SliderControl";
    case ATSPI_ROLE_SPIN_BUTTON:
      return "SpinnerControl";
    case ATSPI_ROLE_SCROLL_BAR:
      return "ScrollBarControl";
    case ATSPI_ROLE_SEPARATOR:
      return "SeparatorControl";
    case ATSPI_ROLE_STATUS_BAR:
      return "StatusBarControl";
    case ATSPI_ROLE_TOOL_BAR:
      return "ToolBarControl";
    case ATSPI_ROLE_TOOL_TIP:
      return "ToolTipControl";
    case ATSPI_ROLE_TITLE_BAR:
      return "TitleBarControl";
    case ATSPI_ROLE_CALENDAR:
      return "CalendarControl";
    // Catches ATSPI_ROLE_INVALID and roles newer than this table. They count as generic, so an
    // unknown role at the top level still becomes a window.
    default:
      return "CustomControl";
  }
}

}  // namespace

// control_type_at in element.cpp uses this also to decide whether the grandparent's role is worth
// reading.
bool is_menu_item_role(int role) {
  return role == ATSPI_ROLE_MENU_ITEM || role == ATSPI_ROLE_CHECK_MENU_ITEM ||
         role == ATSPI_ROLE_RADIO_MENU_ITEM || role == ATSPI_ROLE_TEAROFF_MENU_ITEM;
}

// control_type_at skips reading the parent when this and is_generic_role are both false. A new
// parent rule in control_type_of_role has no effect there until its role is covered here.
bool type_depends_on_parent(int role) { return role == ATSPI_ROLE_MENU || is_menu_item_role(role); }

// The application and desktop frame are panes in the table but are excluded first: an
// application's parent is the desktop frame, and as a generic role it would be turned into a
// WindowControl.
bool is_generic_role(int role) {
  if (role == ATSPI_ROLE_APPLICATION || role == ATSPI_ROLE_DESKTOP_FRAME) return false;
  const std::string_view type = type_of_role(role);
  return type == "PaneControl" || type == "CustomControl";
}

// The rules run before the table, and the first that fits wins. A filler below an application
// gives WindowControl, while the same filler below a panel falls through to PaneControl. A parent
// role of ATSPI_ROLE_INVALID fits no rule, so it yields the plain table type.
std::string control_type_of_role(int role, int parent_role, int grandparent_role) {
  // What an application holds directly is one of its windows, whatever role
  // the toolkit gives it: a Qt window made of a plain widget is a filler.
  if (is_generic_role(role) &&
      (parent_role == ATSPI_ROLE_APPLICATION || parent_role == ATSPI_ROLE_DESKTOP_FRAME)) {
    return "WindowControl";
  }
  // A menu that opens from a menu bar or another menu is an item of it.
  if (role == ATSPI_ROLE_MENU &&
      (parent_role == ATSPI_ROLE_MENU_BAR || parent_role == ATSPI_ROLE_MENU)) {
    return "MenuItemControl";
  }
  // The choices of a combo box are a list: scripts look for the list below
  // the combo box and pick an item of it.
  if (role == ATSPI_ROLE_MENU && parent_role == ATSPI_ROLE_COMBO_BOX) return "ListControl";
  // Both ancestors must fit: an item in a menu of a combo box is a ListItemControl, an item in a
  // menu of a menu bar stays a MenuItemControl. With the grandparent left at its default the rule
  // cannot apply.
  if (is_menu_item_role(role) && parent_role == ATSPI_ROLE_MENU &&
      grandparent_role == ATSPI_ROLE_COMBO_BOX) {
    return "ListItemControl";
  }
  return type_of_role(role);
}

// Built on the first call and kept until the program ends, so the reference stays valid; the
// language makes that first call safe among threads. The list is wider than the table: "Control",
// "AppBarControl", "DataGridControl", "SemanticZoomControl" and "ThumbControl" are accepted as
// names though no role maps to them.
const std::vector<std::string>& control_type_names() {
  static const std::vector<std::string> names = {
      "Control",
      "AppBarControl",
      "ButtonControl",
      "CalendarControl",
      "CheckBoxControl",
      "ComboBoxControl",
      "CustomControl",
      "DataGridControl",
      "DataItemControl",
      "DocumentControl",
      "EditControl",
      "GroupControl",
      "HeaderControl",
      "HeaderItemControl",
      "HyperlinkControl",
      "ImageControl",
      "ListControl",
      "ListItemControl",
      "MenuBarControl",
      "MenuControl",
      "MenuItemControl",
      "PaneControl",
      "ProgressBarControl",
      "RadioButtonControl",
      "ScrollBarControl",
      "SemanticZoomControl",
      "SeparatorControl",
      "SliderControl",
      "SpinnerControl",
      "SplitButtonControl",
      "StatusBarControl",
      "TabControl",
      "TabItemControl",
      "TableControl",
      "TextControl",
      "ThumbControl",
      "TitleBarControl",
      "ToolBarControl",
      "ToolTipControl",
      "TreeControl",
      "TreeItemControl",
      "WindowControl",
  };
  return names;
}

// Compares the whole name, case included: "ButtonControl" is known, while "Button",
// "buttoncontrol" and an empty name are not.
bool is_control_type_name(const std::string& name) {
  const auto& names = control_type_names();
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace qv::desktop::elements
