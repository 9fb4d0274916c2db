// Cell values, formulas, displayed text and hyperlinks.
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XUniqueCellFormatRangesSupplier.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/util/NumberFormat.hpp>
#include <com/sun/star/util/XNumberFormatTypes.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>

#include <algorithm>

#include "core/errors.hpp"
#include "sheet/excel_formulas.hpp"
#include "sheet/office.hpp"
#include "sheet/sheet_access.hpp"
#include "sheet/shown_block.hpp"
#include "sheet/uno_text.hpp"
#include "sheet/workbook.hpp"

namespace qv::sheet {
namespace css = com::sun::star;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY_THROW;

namespace {

// What a number in a cell stands for. read() uses it to choose between of_number, of_date and
// of_bool. Text and empty cells need no kind of their own, since the value itself tells them
// apart.
enum class Shown { Plain, Date, Boolean };

// The query throws if the document is not a spreadsheet, so callers run this inside their
// uno_guard lambda.
Reference<css::sheet::XSpreadsheet> sheet_of(Workbook& book, const std::string& sheet) {
  return detail::sheet_by_name(Reference<css::sheet::XSpreadsheetDocument>(book.document(), UNO_QUERY_THROW), sheet);
}

// How each cell of the block is formatted: dates and booleans are numbers
// that only their number format tells apart. One UNO call per run of
// equally formatted cells, not per cell.
std::vector<std::vector<Shown>> shown_kinds(Workbook& book, const Reference<css::table::XCellRange>& range,
                                            const CellRect& rect) {
  // The grid is indexed from zero, relative to the top left of rect, just like the data array in
  // read(). It starts as Plain, so only runs of dates and booleans have to be filled in below.
  std::vector<std::vector<Shown>> kinds(static_cast<std::size_t>(rect.rows()),
                                        std::vector<Shown>(static_cast<std::size_t>(rect.columns()), Shown::Plain));
  Reference<css::util::XNumberFormatsSupplier> supplier(book.document(), UNO_QUERY_THROW);
  auto formats = supplier->getNumberFormats();
  // Each group is a set of ranges that share one cell format. The number format is therefore
  // looked up once per group, however many cells the group covers.
  Reference<css::sheet::XUniqueCellFormatRangesSupplier> unique(range, UNO_QUERY_THROW);
  auto groups = unique->getUniqueCellFormatRanges();
  for (sal_Int32 g = 0; g < groups->getCount(); ++g) {
    Reference<css::sheet::XSheetCellRanges> ranges(groups->getByIndex(g), UNO_QUERY_THROW);
    Reference<css::beans::XPropertySet> props(ranges, UNO_QUERY_THROW);
    sal_Int32 key = 0;
    props->getPropertyValue("NumberFormat") >>= key;
    sal_Int16 type = 0;
    formats->getByKey(key)->getPropertyValue("Type") >>= type;
    Shown kind = Shown::Plain;
    // Type is a set of bits, and a user-defined format carries an extra one, so this masks instead
    // of comparing. A combined date and time format matches here, and so does a time-only format:
    // its cells are read as dates too.
    if (type & (css::util::NumberFormat::DATE | css::util::NumberFormat::TIME))
      kind = Shown::Date;
    else if (type & css::util::NumberFormat::LOGICAL)
      kind = Shown::Boolean;
    if (kind == Shown::Plain) continue;
    // Range addresses count from 0 and CellRect from 1, hence the + 1. The bounds are clamped to
    // rect so that the grid index stays in range. With rect.first_row 3, a StartRow of 4 becomes
    // row 5 and lands in kinds[2].
    for (const auto& a : ranges->getRangeAddresses())
      for (int r = std::max<int>(a.StartRow + 1, rect.first_row); r <= std::min<int>(a.EndRow + 1, rect.last_row); ++r)
        for (int c = std::max<int>(a.StartColumn + 1, rect.first_column);
             c <= std::min<int>(a.EndColumn + 1, rect.last_column); ++c)
          kinds[static_cast<std::size_t>(r - rect.first_row)][static_cast<std::size_t>(c - rect.first_column)] = kind;
  }
  return kinds;
}

// The empty Locale asks for the format in the default language. The result is a key into this
// document's own format table and means nothing in another document.
sal_Int32 standard_format(Workbook& book, sal_Int16 type) {
  Reference<css::util::XNumberFormatsSupplier> supplier(book.document(), UNO_QUERY_THROW);
  Reference<css::util::XNumberFormatTypes> types(supplier->getNumberFormats(), UNO_QUERY_THROW);
  return types->getStandardFormat(type, css::lang::Locale());
}

}  // namespace

// Fetches the whole block with one getDataArray call, then uses the grid from shown_kinds to
// decide what each number means. A formula cell yields its result here; formula() reads the
// formula itself.
Block Workbook::read(const std::string& sheet, const CellRect& rect) {
  return uno_guard("the cells could not be read", [&] {
    auto range = detail::cells_of(sheet_of(*this, sheet), rect);
    Reference<css::sheet::XCellRangeData> data(range, UNO_QUERY_THROW);
    Sequence<Sequence<Any>> array = data->getDataArray();
    auto kinds = shown_kinds(*this, range, rect);
    // Date serials count days from this origin, which belongs to the document. It is read once
    // here and passed to each conversion.
    DateParts origin = null_date();
    Block block;
    block.reserve(static_cast<std::size_t>(array.getLength()));
    for (sal_Int32 r = 0; r < array.getLength(); ++r) {
      Row row;
      row.reserve(static_cast<std::size_t>(array[r].getLength()));
      for (sal_Int32 c = 0; c < array[r].getLength(); ++c) {
        const Any& any = array[r][c];
        double number = 0;
        rtl::OUString text;
        // The data array holds doubles and strings, and a string does not extract into a double,
        // so the number test can come first. An empty string falls through to the last branch, so
        // a formula whose result is "" reads the same as an empty cell.
        if (any >>= number) {
          switch (kinds[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]) {
            case Shown::Date: row.push_back(CellValue::of_date(serial_to_date(number, origin))); break;
            case Shown::Boolean: row.push_back(CellValue::of_bool(number != 0)); break;
            case Shown::Plain: row.push_back(CellValue::of_number(number)); break;
          }
        } else if ((any >>= text) && !text.isEmpty()) {
          row.push_back(CellValue::of_text(from_ou(text)));
        } else {
          row.push_back(CellValue());
        }
      }
      block.push_back(std::move(row));
    }
    return block;
  });
}

// Writes the rows with their top left cell at the one-based row and column. The rows may differ in
// length: the longest sets the width, and shorter ones are padded with empty cells that overwrite
// what was there. Rows of 3 and 1 values written at row 2, column 2 cover rows 2 to 3 and columns
// 2 to 4, and clear columns 3 and 4 of row 3.
void Workbook::write(const std::string& sheet, int row, int column, const Block& rows) {
  if (rows.empty()) return;
  std::size_t width = 0;
  for (const auto& r : rows) width = std::max(width, r.size());
  // A block made only of empty rows has no columns to address, so it returns before the sheet is
  // even looked up.
  if (width == 0) return;
  uno_guard("the cells could not be written", [&] {
    auto s = sheet_of(*this, sheet);
    // The last row and column are inclusive, hence the - 1: two rows starting at row 5 end at row
    // 6.
    CellRect rect{row, column, row + static_cast<int>(rows.size()) - 1, column + static_cast<int>(width) - 1};
    auto range = detail::cells_of(s, rect);
    DateParts origin = null_date();
    // r and c are offsets within the block, not sheet positions. value points into the caller's
    // rows, which stay alive for the whole call.
    struct Later {
      int r, c;
      const CellValue* value;
    };
    std::vector<Later> later;  // formulas and cells that need a number format
    // setDataArray requires an array of exactly the range's size, so each line gets the full width
    // even where its row is shorter.
    Sequence<Sequence<Any>> array(static_cast<sal_Int32>(rows.size()));
    auto* out_rows = array.getArray();
    for (std::size_t r = 0; r < rows.size(); ++r) {
      Sequence<Any> line(static_cast<sal_Int32>(width));
      auto* out = line.getArray();
      for (std::size_t c = 0; c < width; ++c) {
        if (c >= rows[r].size()) {
          out[c] <<= rtl::OUString();
          continue;
        }
        const CellValue& v = rows[r][c];
        switch (v.kind) {
          case CellValue::Kind::Empty: out[c] <<= rtl::OUString(); break;
          case CellValue::Kind::Number: out[c] <<= v.number; break;
          case CellValue::Kind::Boolean:
            // The data array has no boolean type. The value goes in as 1 or 0, and the logical
            // number format set later is what lets shown_kinds recognise it as a boolean again.
            out[c] <<= (v.boolean ? 1.0 : 0.0);
            later.push_back({static_cast<int>(r), static_cast<int>(c), &v});
            break;
          case CellValue::Kind::Date:
            out[c] <<= date_to_serial(v.date, origin);
            later.push_back({static_cast<int>(r), static_cast<int>(c), &v});
            break;
          case CellValue::Kind::Text:
            // setDataArray stores strings as plain text, so a formula gets an empty placeholder
            // now and is set on its cell afterwards. A lone "=" is too short to be a formula and
            // stays text.
            if (v.text.size() > 1 && v.text[0] == '=') {
              out[c] <<= rtl::OUString();
              later.push_back({static_cast<int>(r), static_cast<int>(c), &v});
            } else {
              out[c] <<= to_ou(v.text);
            }
            break;
        }
      }
      out_rows[r] = line;
    }
    // The bulk write has to come before the loop over later, because its empty placeholders would
    // otherwise wipe out the formulas.
    Reference<css::sheet::XCellRangeData>(range, UNO_QUERY_THROW)->setDataArray(array);
    if (later.empty()) return;
    sal_Int32 bool_format = standard_format(*this, css::util::NumberFormat::LOGICAL);
    sal_Int32 date_format = standard_format(*this, css::util::NumberFormat::DATE);
    sal_Int32 datetime_format = standard_format(*this, css::util::NumberFormat::DATETIME);
    for (const auto& item : later) {
      // getCellByPosition takes the column first and counts from the range's top left, so the
      // block offsets fit unchanged.
      auto cell = range->getCellByPosition(item.c, item.r);
      if (item.value->kind == CellValue::Kind::Text) {
        detail::set_excel_formula(document(), cell, item.value->text);
        continue;
      }
      // Only booleans and dates reach this point. A date gets the format with a time only if it
      // carries one; plain numbers are never given a format here.
      sal_Int32 format = item.value->kind == CellValue::Kind::Boolean ? bool_format
                         : item.value->date.has_time                  ? datetime_format
                                                                      : date_format;
      Reference<css::beans::XPropertySet>(cell, UNO_QUERY_THROW)->setPropertyValue("NumberFormat", Any(format));
    }
  });
}

// The one-cell range makes (0, 0) the wanted cell, whatever its place on the sheet. The other
// single-cell methods here do the same.
std::string Workbook::formula(const std::string& sheet, int row, int column) {
  return uno_guard("the formula could not be read", [&] {
    auto cell = detail::cells_of(sheet_of(*this, sheet), CellRect{row, column, row, column})->getCellByPosition(0, 0);
    return detail::excel_formula(document(), cell);
  });
}

void Workbook::set_formula(const std::string& sheet, int row, int column, const std::string& formula) {
  uno_guard("the formula could not be written", [&] {
    auto cell = detail::cells_of(sheet_of(*this, sheet), CellRect{row, column, row, column})->getCellByPosition(0, 0);
    detail::set_excel_formula(document(), cell, formula);
  });
}

// The cell's XText string is the text as formatted, not the stored value: 0.5 in a cell with the
// format 0% gives "50%".
std::string Workbook::display_text(const std::string& sheet, int row, int column) {
  return uno_guard("the cell's text could not be read", [&] {
    auto cell = detail::cells_of(sheet_of(*this, sheet), CellRect{row, column, row, column})->getCellByPosition(0, 0);
    return from_ou(Reference<css::text::XText>(cell, UNO_QUERY_THROW)->getString());
  });
}

std::string Workbook::display_block(const std::string& sheet, const CellRect& rect) {
  return uno_guard("the cells' text could not be read", [&] {
    auto office = this->office();
    // The context needed by shown_block comes from the office object, not from the document, so a
    // null office has to be caught before it is used.
    if (!office) throw core::Error("the spreadsheet application has quit");
    return detail::shown_block(office->context(), detail::cells_of(sheet_of(*this, sheet), rect), rect.rows(),
                               rect.columns());
  });
}

void Workbook::add_hyperlink(const std::string& sheet, int row, int column, const std::string& url,
                             const std::string& text, const std::string& tip) {
  (void)tip;  // cell hyperlinks of the office carry no tip of their own
  uno_guard("the hyperlink could not be added", [&] {
    auto cell = detail::cells_of(sheet_of(*this, sheet), CellRect{row, column, row, column})->getCellByPosition(0, 0);
    Reference<css::lang::XMultiServiceFactory> factory(document(), UNO_QUERY_THROW);
    // A text field has to be created by the factory of the document it goes into.
    Reference<css::beans::XPropertySet> field(factory->createInstance("com.sun.star.text.TextField.URL"),
                                             UNO_QUERY_THROW);
    field->setPropertyValue("URL", Any(to_ou(url)));
    // With no text given, the address itself is shown, so the link never has an empty label.
    field->setPropertyValue("Representation", Any(to_ou(text.empty() ? url : text)));
    Reference<css::text::XText> cell_text(cell, UNO_QUERY_THROW);
    // Clearing the cell first makes the link its whole content; otherwise the field would join the
    // text already there.
    cell_text->setString(rtl::OUString());
    Reference<css::text::XTextRange> cursor(cell_text->createTextCursor(), UNO_QUERY_THROW);
    cell_text->insertTextContent(cursor, Reference<css::text::XTextContent>(field, UNO_QUERY_THROW), false);
  });
}

}  // namespace qv::sheet
