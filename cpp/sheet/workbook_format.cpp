// Column widths, row heights, colours, fonts, alignment and number formats.
#include <com/sun/star/awt/FontWeight.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/table/CellHoriJustify.hpp>
#include <com/sun/star/table/CellVertJustify2.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/util/MalformedNumberFormatException.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatTypes.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>

#include <cmath>

#include "core/errors.hpp"
#include "sheet/format_codes.hpp"
#include "sheet/format_spelling.hpp"
#include "sheet/sheet_access.hpp"
#include "sheet/uno_text.hpp"
#include "sheet/workbook.hpp"

namespace qv::sheet {
namespace css = com::sun::star;
using css::uno::Any;
using css::uno::Reference;
using css::uno::UNO_QUERY_THROW;

namespace {

// Column widths and row heights are kept in hundredths of a millimetre and the methods here take
// points. An inch is 72 points or 2540 hundredths, so one point is about 35.28. The operands are
// doubles to avoid integer division.
constexpr double kHundredthMmPerPoint = 2540.0 / 72.0;

Reference<css::table::XCellRange> block(Workbook& book, const std::string& sheet, const CellRect& rect) {
  Reference<css::sheet::XSpreadsheetDocument> doc(book.document(), UNO_QUERY_THROW);
  return detail::cells_of(detail::sheet_by_name(doc, sheet), rect);
}

// Setting a property on this object applies it to every cell of the rectangle, so the setters need
// no loop. The getters use cell_props instead, because a single cell has one definite value to
// report.
Reference<css::beans::XPropertySet> props(Workbook& book, const std::string& sheet, const CellRect& rect) {
  return Reference<css::beans::XPropertySet>(block(book, sheet, rect), UNO_QUERY_THROW);
}

Reference<css::beans::XPropertySet> cell_props(Workbook& book, const std::string& sheet, int row, int column) {
  return props(book, sheet, CellRect{row, column, row, column});
}

}  // namespace

// No value asks for the optimal width, 0 hides the columns, and any other value is a width in
// points: 36 becomes 1270 hundredths of a millimetre. The change applies to whole columns, so the
// rows of rect play no part.
void Workbook::set_column_width(const std::string& sheet, const CellRect& rect, std::optional<double> points) {
  uno_guard("the column width could not be set", [&] {
    Reference<css::table::XColumnRowRange> range(block(*this, sheet, rect), UNO_QUERY_THROW);
    Reference<css::beans::XPropertySet> columns(range->getColumns(), UNO_QUERY_THROW);
    // A size of 0 hides, as it does in the other spreadsheet applications;
    // the office itself keeps a minimum size instead.
    if (points && *points == 0) {
      // Returning here leaves the Width property alone; only the visibility changes.
      columns->setPropertyValue("IsVisible", Any(false));
      return;
    }
    // Columns hidden by an earlier width of 0 have to be shown again, or the new width would have
    // no visible effect.
    columns->setPropertyValue("IsVisible", Any(true));
    if (points)
      columns->setPropertyValue("Width", Any(static_cast<sal_Int32>(std::lround(*points * kHundredthMmPerPoint))));
    else
      columns->setPropertyValue("OptimalWidth", Any(true));
  });
}

// Works on whole rows as set_column_width does on whole columns, with the same three cases. A
// height of 20 points is 705.56 hundredths of a millimetre and is stored as 706.
void Workbook::set_row_height(const std::string& sheet, const CellRect& rect, std::optional<double> points) {
  uno_guard("the row height could not be set", [&] {
    Reference<css::table::XColumnRowRange> range(block(*this, sheet, rect), UNO_QUERY_THROW);
    Reference<css::beans::XPropertySet> rows(range->getRows(), UNO_QUERY_THROW);
    // A size of 0 hides, as it does in the other spreadsheet applications;
    // the office itself keeps a minimum size instead.
    if (points && *points == 0) {
      rows->setPropertyValue("IsVisible", Any(false));
      return;
    }
    // Without this, a row once hidden with height 0 would stay hidden when given a real or optimal
    // height.
    rows->setPropertyValue("IsVisible", Any(true));
    if (points)
      rows->setPropertyValue("Height", Any(static_cast<sal_Int32>(std::lround(*points * kHundredthMmPerPoint))));
    else
      rows->setPropertyValue("OptimalHeight", Any(true));
  });
}

// Row 1 only serves to form a valid range, since the width belongs to the whole column. The result
// is in points and may differ slightly from the value that was set, because the office stores
// whole hundredths of a millimetre.
double Workbook::column_width(const std::string& sheet, int column) {
  return uno_guard("the column width could not be read", [&] {
    Reference<css::table::XColumnRowRange> range(block(*this, sheet, CellRect{1, column, 1, column}), UNO_QUERY_THROW);
    sal_Int32 width = 0;
    Reference<css::beans::XPropertySet> lines(range->getColumns(), UNO_QUERY_THROW);
    bool visible = true;
    lines->getPropertyValue("IsVisible") >>= visible;
    // A hidden column reports 0, matching the 0 that hides it in set_column_width. The literal
    // must be a double so that both returns give the lambda the same type.
    if (!visible) return 0.0;
    lines->getPropertyValue("Width") >>= width;
    return width / kHundredthMmPerPoint;
  });
}

// The counterpart of column_width, with column 1 used only to form the range. A row set to 20
// points is stored as 706 and reads back as about 20.01.
double Workbook::row_height(const std::string& sheet, int row) {
  return uno_guard("the row height could not be read", [&] {
    Reference<css::table::XColumnRowRange> range(block(*this, sheet, CellRect{row, 1, row, 1}), UNO_QUERY_THROW);
    sal_Int32 height = 0;
    Reference<css::beans::XPropertySet> lines(range->getRows(), UNO_QUERY_THROW);
    bool visible = true;
    lines->getPropertyValue("IsVisible") >>= visible;
    // The stored height of a hidden row is not reported, so a caller cannot learn from this method
    // how high the row will be when shown.
    if (!visible) return 0.0;
    lines->getPropertyValue("Height") >>= height;
    return height / kHundredthMmPerPoint;
  });
}

// Returns the colour as 0xRRGGBB, or nothing for a cell without a fill. The lambda names its
// return type because nullopt and int would not deduce to the same one.
std::optional<int> Workbook::fill_color(const std::string& sheet, int row, int column) {
  return uno_guard("the fill colour could not be read", [&]() -> std::optional<int> {
    auto p = cell_props(*this, sheet, row, column);
    bool transparent = false;
    p->getPropertyValue("IsCellBackgroundTransparent") >>= transparent;
    sal_Int32 color = -1;
    p->getPropertyValue("CellBackColor") >>= color;
    // Either sign of a missing fill is enough: the transparent flag or a negative colour. The
    // colour starts at -1, so a property that yields no value also counts as no fill.
    if (transparent || color < 0) return std::nullopt;
    return static_cast<int>(color & 0xFFFFFF);
  });
}

void Workbook::set_fill_color(const std::string& sheet, const CellRect& rect, std::optional<int> rgb) {
  uno_guard("the fill colour could not be set", [&] {
    auto p = props(*this, sheet, rect);
    if (rgb) {
      // The mask keeps the low 24 bits, so a colour passed here can never turn into the negative
      // value that means no fill. An rgb of -1 becomes 0xFFFFFF, which is white.
      p->setPropertyValue("CellBackColor", Any(static_cast<sal_Int32>(*rgb & 0xFFFFFF)));
    } else {
      // Clearing sets both properties that fill_color looks at, so the cells read back as having
      // no fill.
      p->setPropertyValue("CellBackColor", Any(static_cast<sal_Int32>(-1)));
      p->setPropertyValue("IsCellBackgroundTransparent", Any(true));
    }
  });
}

int Workbook::font_color(const std::string& sheet, int row, int column) {
  return uno_guard("the font colour could not be read", [&] {
    sal_Int32 color = -1;
    cell_props(*this, sheet, row, column)->getPropertyValue("CharColor") >>= color;
    // A negative colour is the automatic one and is reported as 0, black. A caller cannot tell it
    // from an explicit black, and writing the result back with set_font_color makes the black
    // explicit.
    return color < 0 ? 0 : static_cast<int>(color & 0xFFFFFF);
  });
}

// The mask drops everything above 24 bits, so this method cannot restore the automatic colour: -1
// would be stored as white.
void Workbook::set_font_color(const std::string& sheet, const CellRect& rect, int rgb) {
  uno_guard("the font colour could not be set", [&] {
    props(*this, sheet, rect)->setPropertyValue("CharColor", Any(static_cast<sal_Int32>(rgb & 0xFFFFFF)));
  });
}

double Workbook::font_size(const std::string& sheet, int row, int column) {
  return uno_guard("the font size could not be read", [&] {
    // CharHeight is a float property measured in points. It is read as a float and widened only on
    // return; 0 comes back if it yields no value.
    float size = 0;
    cell_props(*this, sheet, row, column)->getPropertyValue("CharHeight") >>= size;
    return static_cast<double>(size);
  });
}

bool Workbook::font_bold(const std::string& sheet, int row, int column) {
  return uno_guard("the font weight could not be read", [&] {
    float weight = 0;
    cell_props(*this, sheet, row, column)->getPropertyValue("CharWeight") >>= weight;
    // Weights form a scale, so anything from semibold upwards counts as bold, not just the exact
    // BOLD value that set_font_bold writes.
    return weight >= css::awt::FontWeight::SEMIBOLD;
  });
}

void Workbook::set_font_size(const std::string& sheet, const CellRect& rect, double points) {
  uno_guard("the font size could not be set", [&] {
    props(*this, sheet, rect)->setPropertyValue("CharHeight", Any(static_cast<float>(points)));
  });
}

void Workbook::set_font_bold(const std::string& sheet, const CellRect& rect, bool bold) {
  uno_guard("the font weight could not be set", [&] {
    // Both constants are floats, the type the CharWeight property holds. Turning bold off writes
    // the normal weight, which also replaces any lighter weight the cells had.
    float weight = bold ? css::awt::FontWeight::BOLD : css::awt::FontWeight::NORMAL;
    props(*this, sheet, rect)->setPropertyValue("CharWeight", Any(weight));
  });
}

// An empty string leaves that direction as it is. Both words are checked before the document is
// touched, so a bad vertical word throws without the horizontal one having been applied.
void Workbook::set_alignment(const std::string& sheet, const CellRect& rect, const std::string& horizontal,
                             const std::string& vertical) {
  std::optional<css::table::CellHoriJustify> h;
  if (horizontal == "general") h = css::table::CellHoriJustify_STANDARD;
  else if (horizontal == "left") h = css::table::CellHoriJustify_LEFT;
  else if (horizontal == "center") h = css::table::CellHoriJustify_CENTER;
  else if (horizontal == "right") h = css::table::CellHoriJustify_RIGHT;
  else if (!horizontal.empty()) throw core::InvalidArgument("not a horizontal alignment: " + horizontal);
  // The vertical property takes a plain integer constant from CellVertJustify2, while the
  // horizontal one is a UNO enum, hence the different types of v and h.
  std::optional<sal_Int32> v;
  if (vertical == "standard") v = css::table::CellVertJustify2::STANDARD;
  else if (vertical == "top") v = css::table::CellVertJustify2::TOP;
  else if (vertical == "center") v = css::table::CellVertJustify2::CENTER;
  else if (vertical == "bottom") v = css::table::CellVertJustify2::BOTTOM;
  else if (vertical == "justify") v = css::table::CellVertJustify2::BLOCK;
  else if (!vertical.empty()) throw core::InvalidArgument("not a vertical alignment: " + vertical);
  uno_guard("the alignment could not be set", [&] {
    auto p = props(*this, sheet, rect);
    if (h) p->setPropertyValue("HoriJustify", Any(*h));
    if (v) p->setPropertyValue("VertJustify", Any(*v));
  });
}

// Returns the horizontal word first, then the vertical one, using the words set_alignment accepts,
// so the pair can be passed back to it.
std::pair<std::string, std::string> Workbook::alignment(const std::string& sheet, int row, int column) {
  return uno_guard("the alignment could not be read", [&] {
    auto p = cell_props(*this, sheet, row, column);
    css::table::CellHoriJustify h = css::table::CellHoriJustify_STANDARD;
    p->getPropertyValue("HoriJustify") >>= h;
    sal_Int32 v = 0;
    p->getPropertyValue("VertJustify") >>= v;
    // Horizontal settings that set_alignment has no word for, such as justified or repeated, come
    // back as "general". Writing that result back would therefore replace them with the standard
    // alignment.
    std::string hs = h == css::table::CellHoriJustify_LEFT     ? "left"
                     : h == css::table::CellHoriJustify_CENTER ? "center"
                     : h == css::table::CellHoriJustify_RIGHT  ? "right"
                                                               : "general";
    // Vertical values without a word here read as "standard", which is also what the initial 0
    // stands for.
    std::string vs = v == css::table::CellVertJustify2::TOP      ? "top"
                     : v == css::table::CellVertJustify2::CENTER ? "center"
                     : v == css::table::CellVertJustify2::BOTTOM ? "bottom"
                     : v == css::table::CellVertJustify2::BLOCK  ? "justify"
                                                                 : "standard";
    return std::make_pair(hs, vs);
  });
}

// The cell holds only a key, which is resolved to a code and its language through the document's
// format table. The code is then put into the spelling the commands use, since the same format is
// written differently from one language to another.
std::string Workbook::number_format(const std::string& sheet, int row, int column) {
  return uno_guard("the number format could not be read", [&] {
    sal_Int32 key = 0;
    cell_props(*this, sheet, row, column)->getPropertyValue("NumberFormat") >>= key;
    Reference<css::util::XNumberFormatsSupplier> supplier(document(), UNO_QUERY_THROW);
    auto format = supplier->getNumberFormats()->getByKey(key);
    rtl::OUString code;
    format->getPropertyValue("FormatString") >>= code;
    css::lang::Locale locale;
    format->getPropertyValue("Locale") >>= locale;
    // Every language's own General reads as the commands' General.
    Reference<css::util::XNumberFormatTypes> types(supplier->getNumberFormats(), UNO_QUERY_THROW);
    // The comparison is by key because the text of General depends on the language; German, for
    // example, calls it "Standard".
    if (key == types->getStandardIndex(locale)) return command_format_code("general", "", 0, false);
    std::string office_code = from_ou(code);
    // Builds a tag such as "de-DE", or just "de" when the locale names no country.
    std::string language = from_ou(locale.Language) + (locale.Country.isEmpty() ? "" : "-" + from_ou(locale.Country));
    return command_code_for(office_code, language).value_or(command_spelling(office_code, language));
  });
}

// Translates the command's code, finds or adds it in the document's format table, and sets the
// resulting key on the cells. The key is settled first, so a code that is refused leaves the cells
// unchanged.
void Workbook::set_number_format(const std::string& sheet, const CellRect& rect, const std::string& code) {
  uno_guard("the number format could not be set", [&] {
    Reference<css::util::XNumberFormatsSupplier> supplier(document(), UNO_QUERY_THROW);
    auto formats = supplier->getNumberFormats();
    OfficeFormat office = office_format_code(code);
    auto dash = office.language.find('-');
    css::lang::Locale locale(to_ou(office.language.substr(0, dash)), to_ou(office.language.substr(dash + 1)), "");
    rtl::OUString office_code = to_ou(office.code);
    sal_Int32 key = -1;
    try {
      if (office.tagged) {
        // The table is searched before anything is added, so setting the same code again reuses
        // its key. A negative key means the code is not there yet.
        key = formats->queryKey(office_code, locale, false);
        if (key < 0) key = formats->addNew(office_code, locale);
      } else {
        // A code that names no language goes into the document's own, as
        // the codes of a loaded file do: saved as .xlsx, a code of another
        // language carries that language's tag into the file.
        const css::lang::Locale own;
        Reference<css::util::XNumberFormatTypes> types(formats, UNO_QUERY_THROW);
        // General is fetched by index because its name varies with the language. Other codes are
        // first looked up as they stand in the document's language; only if that fails does
        // addNewConverted translate them from the code's locale and add them.
        if (office.code == "General")
          key = types->getStandardIndex(own);
        else if ((key = formats->queryKey(office_code, own, false)) < 0)
          key = formats->addNewConverted(office_code, locale, own);
      }
    } catch (const css::util::MalformedNumberFormatException&) {
      key = -1;
    }
    // Codes that could not be parsed and codes that got no key both end here, so the caller sees
    // one kind of error for either.
    if (key < 0) throw core::InvalidArgument("not a number format the application knows: " + code);
    props(*this, sheet, rect)->setPropertyValue("NumberFormat", Any(key));
  });
}

}  // namespace qv::sheet
