// Inserting, deleting, merging, clearing, selecting, finding and filling cells.
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/sheet/CellDeleteMode.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/CellInsertMode.hpp>
#include <com/sun/star/sheet/FillDirection.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeMovement.hpp>
#include <com/sun/star/sheet/XCellSeries.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSheetCellRange.hpp>
#include <com/sun/star/sheet/XSheetOperation.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/util/XMergeable.hpp>
#include <com/sun/star/util/XSearchable.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>

#include <algorithm>

#include "core/errors.hpp"
#include "sheet/sheet_access.hpp"
#include "sheet/uno_text.hpp"
#include "sheet/workbook.hpp"

namespace qv::sheet {
namespace css = com::sun::star;
using css::uno::Any;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

namespace {

Reference<css::sheet::XSpreadsheetDocument> doc_of(Workbook& book) {
  // UNO_QUERY_THROW raises an exception when the document does not offer the interface, so callers
  // get a usable reference and need no null check.
  return Reference<css::sheet::XSpreadsheetDocument>(book.document(), UNO_QUERY_THROW);
}

// CellRect counts from 1 and UNO from 0, both with the last row and column included, so each bound
// loses one: rows 2 to 4 of columns 1 to 3 become StartRow 1, EndRow 3, StartColumn 0, EndColumn
// 2. Nothing is checked here; the callers run the rect through cells_of first.
css::table::CellRangeAddress address_of(Workbook& book, const std::string& sheet, const CellRect& rect) {
  css::table::CellRangeAddress a;
  // The address struct carries the sheet as a number, so the name has to be turned into its
  // position.
  a.Sheet = detail::sheet_position(doc_of(book), sheet);
  a.StartColumn = rect.first_column - 1;
  a.StartRow = rect.first_row - 1;
  a.EndColumn = rect.last_column - 1;
  a.EndRow = rect.last_row - 1;
  return a;
}

}  // namespace

// The movement interface belongs to the sheet, not to a range, and so takes the block as a plain
// address from address_of.
void Workbook::insert_cells(const std::string& sheet, const CellRect& rect, InsertMode mode) {
  uno_guard("the cells could not be inserted", [&] {
    // The returned range is dropped. The call stands before the insert so that a rect it rejects
    // stops the work before any cell has moved.
    detail::cells_of(detail::sheet_by_name(doc_of(*this), sheet), rect);  // range check
    Reference<css::sheet::XCellRangeMovement> movement(detail::sheet_by_name(doc_of(*this), sheet), UNO_QUERY_THROW);
    // Rows and Columns push whole rows or columns aside, while the other two move just the cells
    // beside or below the block. Any mode not named here ends as DOWN.
    css::sheet::CellInsertMode how = mode == InsertMode::Rows      ? css::sheet::CellInsertMode_ROWS
                                     : mode == InsertMode::Columns ? css::sheet::CellInsertMode_COLUMNS
                                     : mode == InsertMode::Right   ? css::sheet::CellInsertMode_RIGHT
                                                                   : css::sheet::CellInsertMode_DOWN;
    movement->insertCells(address_of(*this, sheet, rect), how);
  });
}

// Takes the same InsertMode as insert_cells but mirrors it, since a deletion closes a gap: Right
// pulls the cells on the right back to the left, and the last case pulls the cells below up.
void Workbook::delete_cells(const std::string& sheet, const CellRect& rect, InsertMode mode) {
  uno_guard("the cells could not be deleted", [&] {
    detail::cells_of(detail::sheet_by_name(doc_of(*this), sheet), rect);
    Reference<css::sheet::XCellRangeMovement> movement(detail::sheet_by_name(doc_of(*this), sheet), UNO_QUERY_THROW);
    css::sheet::CellDeleteMode how = mode == InsertMode::Rows      ? css::sheet::CellDeleteMode_ROWS
                                     : mode == InsertMode::Columns ? css::sheet::CellDeleteMode_COLUMNS
                                     : mode == InsertMode::Right   ? css::sheet::CellDeleteMode_LEFT
                                                                   : css::sheet::CellDeleteMode_UP;
    movement->removeRange(address_of(*this, sheet, rect), how);
  });
}

// With across, each row becomes a merged area of its own: rows 2 to 4 of columns 2 to 4 give three
// areas, each one row high and three columns wide. Without it the whole block becomes one area.
void Workbook::merge(const std::string& sheet, const CellRect& rect, bool across) {
  uno_guard("the cells could not be merged", [&] {
    auto s = detail::sheet_by_name(doc_of(*this), sheet);
    if (!across) {
      Reference<css::util::XMergeable>(detail::cells_of(s, rect), UNO_QUERY_THROW)->merge(true);
      return;
    }
    for (int r = rect.first_row; r <= rect.last_row; ++r)
      Reference<css::util::XMergeable>(detail::cells_of(s, CellRect{r, rect.first_column, r, rect.last_column}),
                                       UNO_QUERY_THROW)
          ->merge(true);
  });
}

// Works in two passes: first cell by cell, to undo areas that reach out of the block, then once
// over the block as a whole. The cost grows with the number of cells, as each one is asked over
// UNO.
void Workbook::unmerge(const std::string& sheet, const CellRect& rect) {
  uno_guard("the cells could not be unmerged", [&] {
    auto s = detail::sheet_by_name(doc_of(*this), sheet);
    // A merge that only overlaps the block ends too, as the office's own
    // command does: unmerge every merged area that starts inside it.
    for (int r = rect.first_row; r <= rect.last_row; ++r)
      for (int c = rect.first_column; c <= rect.last_column; ++c) {
        Reference<css::util::XMergeable> cell(detail::cells_of(s, CellRect{r, c, r, c}), UNO_QUERY_THROW);
        if (cell->getIsMerged()) {
          auto cursor = s->createCursorByRange(
              Reference<css::sheet::XSheetCellRange>(detail::cells_of(s, CellRect{r, c, r, c}), UNO_QUERY_THROW));
          // The cursor starts on the single cell and grows to the full merged area around it. For
          // a block of A1:B2 and an area B2:D5, it grows from B2 to B2:D5, so merge(false) reaches
          // the part outside the block too.
          cursor->collapseToMergedArea();
          Reference<css::util::XMergeable>(cursor, UNO_QUERY_THROW)->merge(false);
        }
      }
    Reference<css::util::XMergeable>(detail::cells_of(s, rect), UNO_QUERY_THROW)->merge(false);
  });
}

void Workbook::clear(const std::string& sheet, const CellRect& rect, bool contents_only) {
  uno_guard("the cells could not be cleared", [&] {
    namespace F = css::sheet::CellFlags;
    // The flags are bits that select what clearContents removes; kinds left out stay. Dates have a
    // flag apart from other numbers, so both are needed to empty all values.
    sal_Int32 flags = F::VALUE | F::DATETIME | F::STRING | F::FORMULA;
    // A full clear also takes the notes and the formatting, both set directly and through styles.
    if (!contents_only) flags |= F::ANNOTATION | F::HARDATTR | F::STYLES | F::EDITATTR | F::FORMATTED;
    Reference<css::sheet::XSheetOperation>(detail::cells_of(detail::sheet_by_name(doc_of(*this), sheet), rect),
                                           UNO_QUERY_THROW)
        ->clearContents(flags);
  });
}

void Workbook::select(const std::string& sheet, const CellRect& rect) {
  uno_guard("the cells could not be selected", [&] {
    auto s = detail::sheet_by_name(doc_of(*this), sheet);
    Reference<css::frame::XModel> model(document(), UNO_QUERY_THROW);
    // A document opened without a view has no current controller; the query then throws instead of
    // leaving a null view to be called.
    Reference<css::sheet::XSpreadsheetView> view(model->getCurrentController(), UNO_QUERY_THROW);
    // The sheet is made active before the selection, so that the view shows the sheet the selected
    // cells are on.
    view->setActiveSheet(s);
    Reference<css::view::XSelectionSupplier>(view, UNO_QUERY_THROW)->select(Any(detail::cells_of(s, rect)));
  });
}

// Gives the hits as (row, column) pairs counted from 1, sorted by row and then column, each cell
// once.
std::vector<std::pair<int, int>> Workbook::find_all(const std::string& sheet, const CellRect& rect,
                                                    const std::string& what, bool whole_cell, bool match_case) {
  return uno_guard("the search failed", [&] {
    std::vector<std::pair<int, int>> hits;
    Reference<css::util::XSearchable> searchable(
        detail::cells_of(detail::sheet_by_name(doc_of(*this), sheet), rect), UNO_QUERY_THROW);
    auto descriptor = searchable->createSearchDescriptor();
    descriptor->setSearchString(to_ou(what));
    Reference<css::beans::XPropertySet> props(descriptor, UNO_QUERY_THROW);
    props->setPropertyValue("SearchCaseSensitive", Any(match_case));
    // In a spreadsheet, "words" means the whole content of the cell.
    props->setPropertyValue("SearchWords", Any(whole_cell));
    auto found = searchable->findAll(descriptor);
    // No match comes back as a null reference rather than an empty collection.
    if (!found.is()) return hits;
    for (sal_Int32 i = 0; i < found->getCount(); ++i) {
      // A plain query, because a hit without a single address is no error here: it is tried as a
      // set of ranges below.
      Reference<css::sheet::XCellRangeAddressable> range(found->getByIndex(i), UNO_QUERY);
      if (range.is()) {
        auto a = range->getRangeAddress();
        // Neighbouring hits can arrive as one range, so it is spread into cells: StartRow 1 to
        // EndRow 3 in column 0 gives (2,1), (3,1) and (4,1).
        for (int r = a.StartRow; r <= a.EndRow; ++r)
          for (int c = a.StartColumn; c <= a.EndColumn; ++c) hits.emplace_back(r + 1, c + 1);
        continue;
      }
      // A multi-part hit comes as a set of ranges.
      Reference<css::container::XIndexAccess> parts(found->getByIndex(i), UNO_QUERY);
      if (!parts.is()) continue;
      for (sal_Int32 p = 0; p < parts->getCount(); ++p) {
        Reference<css::sheet::XCellRangeAddressable> part(parts->getByIndex(p), UNO_QUERY_THROW);
        auto a = part->getRangeAddress();
        for (int r = a.StartRow; r <= a.EndRow; ++r)
          for (int c = a.StartColumn; c <= a.EndColumn; ++c) hits.emplace_back(r + 1, c + 1);
      }
    }
    std::sort(hits.begin(), hits.end());
    // unique drops only equal neighbours, so it relies on the sort just before.
    hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
    return hits;
  });
}

// The target includes the source, and the first side on which it reaches further, tried in the
// order bottom, top, right, left, sets the direction.
void Workbook::fill(const std::string& sheet, const CellRect& source, const CellRect& target) {
  if (source.first_row < target.first_row || source.first_column < target.first_column ||
      source.last_row > target.last_row || source.last_column > target.last_column)
    throw core::Error("the fill range must contain the source range");
  uno_guard("the cells could not be filled", [&] {
    auto s = detail::sheet_by_name(doc_of(*this), sheet);
    css::sheet::FillDirection direction;
    int count;
    if (target.last_row > source.last_row) {
      // For a source of rows 1 to 2 and a target of rows 1 to 10, this gives TO_BOTTOM with a
      // count of 2, and rows 3 to 10 are filled.
      direction = css::sheet::FillDirection_TO_BOTTOM;
      count = source.rows();
    } else if (target.first_row < source.first_row) {
      direction = css::sheet::FillDirection_TO_TOP;
      count = source.rows();
    } else if (target.last_column > source.last_column) {
      direction = css::sheet::FillDirection_TO_RIGHT;
      count = source.columns();
    } else if (target.first_column < source.first_column) {
      direction = css::sheet::FillDirection_TO_LEFT;
      count = source.columns();
    } else {
      return;  // nothing beyond the source
    }
    // Called on the whole target: count says how many rows or columns, from the edge where the
    // fill begins, hold the pattern to continue.
    Reference<css::sheet::XCellSeries>(detail::cells_of(s, target), UNO_QUERY_THROW)->fillAuto(direction, count);
  });
}

}  // namespace qv::sheet
