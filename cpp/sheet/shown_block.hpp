#pragma once
// The displayed text of a block of cells, read inside the office (internal
// to the area).
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>

#include <string>

namespace qv::sheet::detail {

namespace css = com::sun::star;

// Every cell's displayed text (its XText string, as a single cell's read
// gives it), cells separated by tabs and every line ended by CR LF. One
// call into the office, whatever the size of the block.
std::string shown_block(const css::uno::Reference<css::uno::XComponentContext>& context,
                        const css::uno::Reference<css::table::XCellRange>& range, int rows, int columns);

}  // namespace qv::sheet::detail
