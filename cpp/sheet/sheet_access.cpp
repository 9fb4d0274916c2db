/*
 * Turns sheet names and 1-based cell blocks into UNO objects, and closes documents. Each lookup
 * asks the document for its sheets afresh, so no state is kept between calls. Only a missing sheet
 * or a block outside the sheet gets an error of its own; other UNO exceptions pass on to the
 * caller's guard.
 */
#include "sheet/sheet_access.hpp"

#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/lang/IndexOutOfBoundsException.hpp>
#include <com/sun/star/util/XCloseable.hpp>

#include "core/errors.hpp"
#include "sheet/uno_text.hpp"

namespace qv::sheet::detail {

using css::uno::Reference;
using css::uno::UNO_QUERY_THROW;

Reference<css::sheet::XSpreadsheet> sheet_by_name(const Reference<css::sheet::XSpreadsheetDocument>& doc,
                                                  const std::string& name) {
  Reference<css::container::XNameAccess> sheets(doc->getSheets(), UNO_QUERY_THROW);
  rtl::OUString key = to_ou(name);
  if (!sheets->hasByName(key)) throw core::NotFound(name + " sheet is not exist");
  return Reference<css::sheet::XSpreadsheet>(sheets->getByName(key), UNO_QUERY_THROW);
}

Reference<css::table::XCellRange> cells_of(const Reference<css::sheet::XSpreadsheet>& sheet, const CellRect& rect) {
  // Only the lower bounds are checked here; the office knows its sheet size and rejects the rest.
  // Rows 2 to 4 of columns 1 to 3 become the 0-based call (0, 1, 2, 3), column before row.
  if (rect.first_row < 1 || rect.first_column < 1)
    throw core::InvalidArgument("rows and columns count from 1");
  try {
    return sheet->getCellRangeByPosition(rect.first_column - 1, rect.first_row - 1, rect.last_column - 1,
                                         rect.last_row - 1);
  } catch (const css::lang::IndexOutOfBoundsException&) {
    throw core::InvalidArgument("the cells lie outside the sheet");
  }
}

// The result is 0-based, as inserting and copying sheets expect.
short sheet_position(const Reference<css::sheet::XSpreadsheetDocument>& doc, const std::string& name) {
  Reference<css::container::XIndexAccess> sheets(doc->getSheets(), UNO_QUERY_THROW);
  for (sal_Int32 i = 0; i < sheets->getCount(); ++i) {
    Reference<css::container::XNamed> named(sheets->getByIndex(i), UNO_QUERY_THROW);
    if (from_ou(named->getName()) == name) return static_cast<short>(i);
  }
  throw core::NotFound(name + " sheet is not exist");
}

void close_document(const Reference<css::lang::XComponent>& doc) {
  Reference<css::util::XCloseable> closeable(doc, css::uno::UNO_QUERY);
  // With true, whoever vetoes the close takes over the duty to close the document later.
  if (closeable.is())
    closeable->close(true);
  else
    doc->dispose();
}

}  // namespace qv::sheet::detail
