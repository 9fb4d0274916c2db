#include "input/landing/own_text_clearing.hpp"

#include <atspi/atspi.h>

#include <chrono>
#include <string>

#include "core/errors.hpp"
#include "desktop/elements/accessible_reads.hpp"
#include "desktop/elements/atspi_handles.hpp"
#include "desktop/elements/change_calls.hpp"
#include "desktop/elements/element_words.hpp"
#include "desktop/elements/keyboard_focus.hpp"
#include "desktop/elements/key_relay.hpp"
#include "input/landing/element_focus.hpp"
#include "input/landing/value_landing.hpp"
#include "input/typing/keyboard.hpp"

namespace qv::input {

namespace {

using Clock = std::chrono::steady_clock;
using desktop::elements::AccPtr;
using desktop::elements::AtspiLock;
using desktop::elements::GObjectPtr;

constexpr int kF2 = 0x71;    // VK_F2
constexpr int kEnd = 0x23;   // VK_END
constexpr int kHome = 0x24;  // VK_HOME
constexpr double kPollSeconds = 0.01;
// How long a cell's editor may take to take the keys after F2, and an
// emptied text to read empty: a loaded desktop's answer, not a fixed wait.
constexpr double kSettleSeconds = 2.0;

// Roles of the parts of a larger whole that the keys edit as one: a
// document's paragraphs, a sheet's or a view's cells, rows and items.
// Select all in any of them takes the whole.
bool is_part_of_a_whole(int role) {
  switch (role) {
    case ATSPI_ROLE_PARAGRAPH:
    case ATSPI_ROLE_HEADING:
    case ATSPI_ROLE_BLOCK_QUOTE:
    case ATSPI_ROLE_CAPTION:
    case ATSPI_ROLE_FOOTNOTE:
    case ATSPI_ROLE_TABLE_CELL:
    case ATSPI_ROLE_TABLE_ROW:
    case ATSPI_ROLE_LIST_ITEM:
    case ATSPI_ROLE_TREE_ITEM:
      return true;
    default:
      return false;
  }
}

bool edits_text(AtspiAccessible* a) {
  return GObjectPtr<AtspiEditableText>(atspi_accessible_get_editable_text_iface(a)) != nullptr &&
         GObjectPtr<AtspiText>(atspi_accessible_get_text_iface(a)) != nullptr;
}

// The spreadsheet document a cell's table lies in; null for any other cell.
AccPtr spreadsheet_of_cell(AtspiAccessible* a) {
  if (desktop::elements::role(a) != ATSPI_ROLE_TABLE_CELL) return nullptr;
  const AccPtr table = desktop::elements::parent(a);
  if (table == nullptr || desktop::elements::role(table->get()) != ATSPI_ROLE_TABLE) return nullptr;
  AccPtr document = desktop::elements::parent(table->get());
  if (document == nullptr || desktop::elements::role(document->get()) != ATSPI_ROLE_DOCUMENT_SPREADSHEET) {
    return nullptr;
  }
  return document;
}

int character_count(AtspiAccessible* a) {
  AtspiLock lock;
  GObjectPtr<AtspiText> text(atspi_accessible_get_text_iface(a));
  if (text == nullptr) return 0;
  GError* err = nullptr;
  const int count = atspi_text_get_character_count(text.get(), &err);
  desktop::elements::throw_if_error(err, "text");
  return count;
}

template <class Done>
bool settles(Done&& done, const core::InterruptCheck& check) {
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(kSettleSeconds));
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    core::interruptible_sleep(kPollSeconds, check);
  }
  return true;
}

void delete_through_editable_text(const desktop::elements::Element& e, const core::InterruptCheck& check) {
  AtspiAccessible* a = e.accessible()->get();
  const int count = character_count(a);
  if (count > 0) {
    AtspiLock lock;
    GObjectPtr<AtspiEditableText> edit(atspi_accessible_get_editable_text_iface(a));
    const desktop::elements::Change answer = desktop::elements::change(
        a, "delete text", [&](GError** err) { return atspi_editable_text_delete_text(edit.get(), 0, count, err); });
    if (answer == desktop::elements::Change::Refused) desktop::elements::throw_refused(a, "the deletion of its text");
  }
  if (!settles([&] { return character_count(a) == 0; }, check)) {
    throw_kept_text(e, "its toolkit was asked to delete its text and kept it");
  }
  // The caret may have stayed where it was in the paragraph's neighbour.
  AtspiLock lock;
  GObjectPtr<AtspiText> text(atspi_accessible_get_text_iface(a));
  desktop::elements::change(a, "caret", [&](GError** err) { return atspi_text_set_caret_offset(text.get(), 0, err); });
}

// Whether the keys go to an editor of the sheet's own, beside its table:
// the editable text that the program says holds the focus, inside the
// sheet's document and outside its table.
bool cell_editor_has_the_keys(AtspiAccessible* cell, AtspiAccessible* sheet) {
  const desktop::elements::Announced announced = desktop::elements::announced_focus_of(cell);
  if (announced.holder == nullptr) return false;
  AtspiAccessible* holder = announced.holder->get();
  {
    AtspiLock lock;
    if (!edits_text(holder)) return false;
  }
  const AccPtr table = desktop::elements::parent(cell);
  if (table == nullptr) return false;
  const auto table_id = desktop::elements::identity(table->get());
  const auto sheet_id = desktop::elements::identity(sheet);
  bool in_sheet = false;
  for (const AccPtr& up : desktop::elements::self_and_ancestors(holder)) {
    const auto id = desktop::elements::identity(up->get());
    if (id == table_id) return false;
    if (id == sheet_id) in_sheet = true;
  }
  return in_sheet;
}

}  // namespace

ClearingWay clearing_way(const desktop::elements::Element& e) {
  if (e.kind() != desktop::elements::Element::Kind::Accessible) return ClearingWay::SelectAll;
  AtspiAccessible* a = e.accessible()->get();
  {
    AtspiLock lock;
    if (!is_part_of_a_whole(desktop::elements::role(a))) return ClearingWay::SelectAll;
    if (edits_text(a)) return ClearingWay::EditableText;
  }
  if (spreadsheet_of_cell(a) != nullptr) return ClearingWay::CellEditor;
  throw core::Unsupported(
      "the old text of " + desktop::elements::element_words(e) +
      " cannot be cleared alone: it is a part of a larger whole and has no editable text of its own, and "
      "select all would select the whole; nothing was typed or deleted");
}

std::vector<KeyStroke> clear_own_text(const desktop::elements::Element& e, ClearingWay way,
                                      desktop::WindowId window, int deletion,
                                      const core::InterruptCheck& check) {
  switch (way) {
    case ClearingWay::SelectAll:
      return {{KeyStroke::Kind::Char, U'a', 0, {Modifier::Control}}, {KeyStroke::Kind::Key, 0, deletion, {}}};
    case ClearingWay::EditableText:
      delete_through_editable_text(e, check);
      return {};
    case ClearingWay::CellEditor:
      break;
  }
  AtspiAccessible* cell = e.accessible()->get();
  const AccPtr sheet = spreadsheet_of_cell(cell);
  if (sheet == nullptr) throw core::ElementGone("the cell left its sheet: " + desktop::elements::element_words(e));
  type_strokes({{KeyStroke::Kind::Key, 0, kF2, {}}}, 0, check, keys_into(e, window),
               desktop::elements::KeyRelay::of(e));
  // Outside the editor the keys below would select cells of the sheet.
  if (!settles([&] { return cell_editor_has_the_keys(cell, sheet->get()); }, check)) {
    throw core::Unsupported("the old text of " + desktop::elements::element_words(e) +
                            " cannot be cleared alone: its editor did not take the keys after F2, and keys "
                            "that select its text would select cells of the sheet; nothing was deleted");
  }
  // Moves of the caret, which the editor takes as soon as it is open: select
  // all is a command of the sheet's, which Calc may still carry out on the
  // sheet for a moment after the editor opened (it selects every cell, and
  // the text stays).
  return {{KeyStroke::Kind::Key, 0, kEnd, {Modifier::Control}},
          {KeyStroke::Kind::Key, 0, kHome, {Modifier::Control, Modifier::Shift}},
          {KeyStroke::Kind::Key, 0, deletion, {}}};
}

}  // namespace qv::input
