/*
 * Writes and reads formulas in Excel's form by passing tokens, not text, to and from the cell.
 * Both directions set up the same parser and give it the cell's own address. Cells and texts that
 * are not formulas bypass the parser. A failed interface query throws a UNO exception, which is
 * left to the caller.
 */
#include "sheet/excel_formulas.hpp"

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/AddressConvention.hpp>
#include <com/sun/star/sheet/FormulaLanguage.hpp>
#include <com/sun/star/sheet/FormulaMapGroup.hpp>
#include <com/sun/star/sheet/FormulaOpCodeMapEntry.hpp>
#include <com/sun/star/sheet/XCellAddressable.hpp>
#include <com/sun/star/sheet/XFormulaOpCodeMapper.hpp>
#include <com/sun/star/sheet/XFormulaParser.hpp>
#include <com/sun/star/sheet/XFormulaTokens.hpp>
#include <com/sun/star/table/CellContentType.hpp>

#include "sheet/uno_text.hpp"

namespace qv::sheet::detail {
namespace css = com::sun::star;
using css::uno::Any;
using css::uno::Reference;
using css::uno::UNO_QUERY_THROW;

namespace {

// Builds a new parser on each call, from the document's own factory. Parsing and printing share
// these settings, so a formula is read back in the form it was written in.
Reference<css::sheet::XFormulaParser> excel_parser(const Reference<css::lang::XComponent>& doc) {
  Reference<css::lang::XMultiServiceFactory> factory(doc, UNO_QUERY_THROW);
  Reference<css::sheet::XFormulaParser> parser(factory->createInstance("com.sun.star.sheet.FormulaParser"),
                                               UNO_QUERY_THROW);
  Reference<css::sheet::XFormulaOpCodeMapper> mapper(
      factory->createInstance("com.sun.star.sheet.FormulaOpCodeMapper"), UNO_QUERY_THROW);
  Reference<css::beans::XPropertySet> props(parser, UNO_QUERY_THROW);
  // This convention also sets how sheets are written: "Sheet1!A1", where the office's own form has
  // a dot.
  props->setPropertyValue("FormulaConvention", Any(css::sheet::AddressConvention::XL_A1));
  // Numbers in English too ("0.25"), whatever the office's locale.
  props->setPropertyValue("CompileEnglish", Any(true));
  // The table ties the English function names and the separators to the office's opcodes.
  props->setPropertyValue("OpCodeMap", Any(mapper->getAvailableMappings(css::sheet::FormulaLanguage::XL_ENGLISH,
                                                                        css::sheet::FormulaMapGroup::ALL_EXCEPT_SPECIAL)));
  return parser;
}

}  // namespace

void set_excel_formula(const Reference<css::lang::XComponent>& doc, const Reference<css::table::XCell>& cell,
                       const std::string& formula) {
  // Anything but a formula goes in as cell input: "12" becomes a number, and empty text empties
  // the cell.
  if (formula.empty() || formula[0] != '=') {
    cell->setFormula(to_ou(formula));
    return;
  }
  // Relative references are kept as offsets from this cell: "=A1" parsed for B2 means one column
  // left and one row up. Another address would shift them.
  auto address = Reference<css::sheet::XCellAddressable>(cell, UNO_QUERY_THROW)->getCellAddress();
  // The parser takes the expression without its "="; excel_formula puts it back when reading.
  auto tokens = excel_parser(doc)->parseFormula(to_ou(formula.substr(1)), address);
  Reference<css::sheet::XFormulaTokens>(cell, UNO_QUERY_THROW)->setTokens(tokens);
  // Calculate now: a formula's first calculation gives the cell the format of
  // its result (a date, a time), and would overwrite a format set after it.
  cell->getValue();
}

std::string excel_formula(const Reference<css::lang::XComponent>& doc, const Reference<css::table::XCell>& cell) {
  // Only formula cells have tokens worth printing; a value or text cell gives its content
  // directly.
  if (cell->getType() != css::table::CellContentType_FORMULA) return from_ou(cell->getFormula());
  auto address = Reference<css::sheet::XCellAddressable>(cell, UNO_QUERY_THROW)->getCellAddress();
  auto tokens = Reference<css::sheet::XFormulaTokens>(cell, UNO_QUERY_THROW)->getTokens();
  return "=" + from_ou(excel_parser(doc)->printFormula(tokens, address));
}

}  // namespace qv::sheet::detail
