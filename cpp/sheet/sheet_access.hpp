#pragma once
// Reaching a sheet and a block of cells of a document (internal to the area).
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/table/XCellRange.hpp>

#include <string>

#include "sheet/cell_value.hpp"

namespace qv::sheet::detail {

namespace css = com::sun::star;

css::uno::Reference<css::sheet::XSpreadsheet> sheet_by_name(
    const css::uno::Reference<css::sheet::XSpreadsheetDocument>& doc, const std::string& name);
// Throws core::InvalidArgument for rows or columns outside the sheet.
css::uno::Reference<css::table::XCellRange> cells_of(const css::uno::Reference<css::sheet::XSpreadsheet>& sheet,
                                                     const CellRect& rect);
short sheet_position(const css::uno::Reference<css::sheet::XSpreadsheetDocument>& doc, const std::string& name);
// Closes a loaded document, whatever its kind, and lets its window go.
void close_document(const css::uno::Reference<css::lang::XComponent>& doc);

}  // namespace qv::sheet::detail
