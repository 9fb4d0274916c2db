// Pictures, macros and pivot tables.
#include <com/sun/star/awt/Point.hpp>
#include <com/sun/star/awt/Size.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/drawing/XDrawPage.hpp>
#include <com/sun/star/drawing/XDrawPagesSupplier.hpp>
#include <com/sun/star/drawing/XShape.hpp>
#include <com/sun/star/graphic/GraphicProvider.hpp>
#include <com/sun/star/graphic/XGraphic.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/script/browse/BrowseNodeTypes.hpp>
#include <com/sun/star/script/browse/XBrowseNode.hpp>
#include <com/sun/star/script/provider/XScript.hpp>
#include <com/sun/star/script/provider/XScriptProviderSupplier.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XDataPilotTable.hpp>
#include <com/sun/star/sheet/XDataPilotTablesSupplier.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/errors.hpp"
#include "sheet/file_urls.hpp"
#include "sheet/office.hpp"
#include "sheet/sheet_access.hpp"
#include "sheet/uno_text.hpp"
#include "sheet/workbook.hpp"

namespace qv::sheet {
namespace css = com::sun::star;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

namespace {

// Shapes are placed and sized in hundredths of a millimetre, while the picture methods take and
// return positions in points: 72 points are 2540.
constexpr double kHundredthMmPerPoint = 2540.0 / 72.0;

Reference<css::sheet::XSpreadsheetDocument> doc_of(Workbook& book) {
  return Reference<css::sheet::XSpreadsheetDocument>(book.document(), UNO_QUERY_THROW);
}

Reference<css::drawing::XDrawPage> page_of(Workbook& book, const std::string& sheet) {
  // A sheet's own page supplier is deprecated; the document's pages stand in
  // the order of its sheets.
  const auto doc = doc_of(book);
  // The sheet's own range address carries its zero-based index, which is also the index of its
  // draw page.
  Reference<css::sheet::XCellRangeAddressable> addr(detail::sheet_by_name(doc, sheet), UNO_QUERY_THROW);
  Reference<css::drawing::XDrawPagesSupplier> pages(doc, UNO_QUERY_THROW);
  return Reference<css::drawing::XDrawPage>(pages->getDrawPages()->getByIndex(addr->getRangeAddress().Sheet),
                                            UNO_QUERY_THROW);
}

// Uses the query that does not throw, so a shape without service information simply counts as no
// picture.
bool is_picture(const Reference<css::drawing::XShape>& shape) {
  Reference<css::lang::XServiceInfo> info(shape, UNO_QUERY);
  return info.is() && info->supportsService("com.sun.star.drawing.GraphicObjectShape");
}

// Returns a separate list, so callers can remove a shape from the page without upsetting an index
// loop over it. Only shapes directly on the page are examined; a picture inside a group is not
// found.
std::vector<Reference<css::drawing::XShape>> picture_shapes(const Reference<css::drawing::XDrawPage>& page) {
  std::vector<Reference<css::drawing::XShape>> shapes;
  for (sal_Int32 i = 0; i < page->getCount(); ++i) {
    Reference<css::drawing::XShape> shape(page->getByIndex(i), UNO_QUERY);
    if (shape.is() && is_picture(shape)) shapes.push_back(shape);
  }
  return shapes;
}

// Gives an empty string both for a shape without a name and for one that cannot have one.
std::string shape_name(const Reference<css::drawing::XShape>& shape) {
  Reference<css::container::XNamed> named(shape, UNO_QUERY);
  return named.is() ? from_ou(named->getName()) : std::string();
}

// Turns a cell value into a macro argument. Booleans stay real booleans, unlike in
// Workbook::write, and an empty cell becomes a void Any.
Any to_any(const CellValue& v) {
  switch (v.kind) {
    case CellValue::Kind::Number: return Any(v.number);
    case CellValue::Kind::Text: return Any(to_ou(v.text));
    case CellValue::Kind::Boolean: return Any(v.boolean);
    // A date is passed as text, year first and without padding: 5 March 2024 becomes "2024-3-5".
    case CellValue::Kind::Date:
      return Any(to_ou(std::to_string(v.date.year) + "-" + std::to_string(v.date.month) + "-" +
                       std::to_string(v.date.day)));
    case CellValue::Kind::Empty: break;
  }
  return Any();
}

// Extraction into a double also accepts smaller integer types, so a macro that returns the Integer
// 5 gives the number 5.0. Booleans are picked out by their type first. A result of any other kind,
// such as an array or nothing at all, becomes an empty value.
CellValue from_any(const Any& any) {
  double number = 0;
  bool flag = false;
  rtl::OUString text;
  if (any.getValueTypeClass() == css::uno::TypeClass_BOOLEAN && (any >>= flag)) return CellValue::of_bool(flag);
  if (any >>= number) return CellValue::of_number(number);
  if (any >>= text) return CellValue::of_text(from_ou(text));
  return CellValue();
}

// Every macro of the document, as (dotted name "Library.Module.Macro", URI).
void collect_macros(const Reference<css::script::browse::XBrowseNode>& node, const std::string& prefix,
                    std::vector<std::pair<std::string, std::string>>& out, int depth) {
  // Bounds the recursion, whatever the tree of script nodes looks like. The root is visited at
  // depth 0, far above the limit for the library, module and macro levels.
  if (depth > 8) return;
  for (const auto& child : node->getChildNodes()) {
    std::string name = from_ou(child->getName());
    std::string dotted = prefix.empty() ? name : prefix + "." + name;
    if (child->getType() == css::script::browse::BrowseNodeTypes::SCRIPT) {
      Reference<css::beans::XPropertySet> props(child, UNO_QUERY);
      rtl::OUString uri;
      // If the node offers no URI, the entry is still listed with an empty one, which run_macro
      // treats as not found.
      if (props.is()) props->getPropertyValue("URI") >>= uri;
      out.emplace_back(dotted, from_ou(uri));
    } else if (child->hasChildNodes()) {
      collect_macros(child, dotted, out, depth + 1);
    }
  }
}

}  // namespace

// Lists the pictures in the page's order, with position and size converted to points. A sheet
// without pictures gives an empty list.
std::vector<PictureInfo> Workbook::pictures(const std::string& sheet) {
  return uno_guard("the pictures could not be read", [&] {
    std::vector<PictureInfo> out;
    for (const auto& shape : picture_shapes(page_of(*this, sheet))) {
      auto pos = shape->getPosition();
      auto size = shape->getSize();
      out.push_back(PictureInfo{shape_name(shape), pos.X / kHundredthMmPerPoint, pos.Y / kHundredthMmPerPoint,
                                size.Width / kHundredthMmPerPoint, size.Height / kHundredthMmPerPoint});
    }
    return out;
  });
}

// Places the picture with its top left corner at left and top, in points, scaled as a percentage
// of its natural size. Returns the name it was given, which is how a caller learns a generated one
// and can pass it to delete_picture.
std::string Workbook::add_picture(const std::string& sheet, const std::string& file, double left, double top,
                                  double width_percent, double height_percent, const std::string& name) {
  // Checked before the office is involved, so a wrong path fails with its own error and changes
  // nothing.
  if (!std::filesystem::is_regular_file(file)) throw core::SystemError(ENOENT, file + " is not a picture file");
  return uno_guard("the picture could not be added", [&] {
    auto office = this->office();
    if (!office) throw core::Error("the spreadsheet application has quit");
    auto page = page_of(*this, sheet);
    auto provider = css::graphic::GraphicProvider::create(office->context());
    Sequence<css::beans::PropertyValue> query(1);
    query[0].Name = "URL";
    query[0].Value <<= to_ou(path_to_url(file));
    Reference<css::graphic::XGraphic> graphic = provider->queryGraphic(query);
    // The graphic is loaded before any picture of the same name is removed, so an unreadable file
    // leaves the old picture in place.
    if (!graphic.is()) throw core::Error("not a picture the application can read: " + file);
    Reference<css::beans::XPropertySet> graphic_props(graphic, UNO_QUERY_THROW);
    css::awt::Size natural;
    graphic_props->getPropertyValue("Size100thMM") >>= natural;
    // Some pictures state no physical size. Their pixels are then taken as 96 to the inch: 192
    // pixels become 5080 hundredths of a millimetre, or two inches.
    if (natural.Width <= 0 || natural.Height <= 0) {
      css::awt::Size pixels;
      graphic_props->getPropertyValue("SizePixel") >>= pixels;
      natural.Width = static_cast<sal_Int32>(pixels.Width * 2540.0 / 96.0);
      natural.Height = static_cast<sal_Int32>(pixels.Height * 2540.0 / 96.0);
    }

    std::string picture_name = name;
    auto shapes = picture_shapes(page);
    if (picture_name.empty()) {
      // Numbering starts after the count of pictures and moves on while a name is taken. With two
      // pictures called "Picture 1" and "Picture 3", it tries 3, finds it in use and settles on
      // "Picture 4". The loop ends because the list of shapes is finite.
      for (int n = static_cast<int>(shapes.size()) + 1;; ++n) {
        picture_name = "Picture " + std::to_string(n);
        if (std::none_of(shapes.begin(), shapes.end(),
                         [&](const auto& s) { return shape_name(s) == picture_name; }))
          break;
      }
    } else {
      // A picture of that name is replaced by the new one.
      for (const auto& s : shapes)
        if (shape_name(s) == picture_name) {
          page->remove(s);
          break;
        }
    }

    Reference<css::lang::XMultiServiceFactory> factory(document(), UNO_QUERY_THROW);
    // Like other drawing objects, the shape has to come from the document's own factory before it
    // can be added to one of its pages.
    Reference<css::drawing::XShape> shape(factory->createInstance("com.sun.star.drawing.GraphicObjectShape"),
                                          UNO_QUERY_THROW);
    Reference<css::beans::XPropertySet>(shape, UNO_QUERY_THROW)->setPropertyValue("Graphic", Any(graphic));
    page->add(shape);
    shape->setPosition(css::awt::Point(static_cast<sal_Int32>(std::lround(left * kHundredthMmPerPoint)),
                                       static_cast<sal_Int32>(std::lround(top * kHundredthMmPerPoint))));
    // The percentages apply to each side separately, so unequal ones distort the picture. A
    // natural width of 5080 at 50 percent gives 2540.
    shape->setSize(css::awt::Size(static_cast<sal_Int32>(std::lround(natural.Width * width_percent / 100.0)),
                                  static_cast<sal_Int32>(std::lround(natural.Height * height_percent / 100.0))));
    Reference<css::container::XNamed>(shape, UNO_QUERY_THROW)->setName(to_ou(picture_name));
    return picture_name;
  });
}

// Removes only the first picture with that name; any others that share it stay.
void Workbook::delete_picture(const std::string& sheet, const std::string& name) {
  uno_guard("the picture could not be deleted", [&] {
    auto page = page_of(*this, sheet);
    for (const auto& s : picture_shapes(page))
      if (shape_name(s) == name) {
        page->remove(s);
        // Leaves the lambda at once, so reaching the throw below means that no name matched.
        return;
      }
    throw core::NotFound("no picture named " + name);
  });
}

// Looks the macro up by name in the document's script tree, converts the arguments with to_any,
// and converts the result back with from_any.
CellValue Workbook::run_macro(const std::string& name, const std::vector<CellValue>& args) {
  return uno_guard("the macro could not be run", [&] {
    Reference<css::script::provider::XScriptProviderSupplier> supplier(document(), UNO_QUERY_THROW);
    auto provider = supplier->getScriptProvider();
    // The script provider plays two parts: it is the root of the tree searched for names, and it
    // later turns the chosen URI into a script.
    Reference<css::script::browse::XBrowseNode> root(provider, UNO_QUERY_THROW);
    std::vector<std::pair<std::string, std::string>> macros;
    // The prefix starts empty, so the root's own name is not part of the dotted names.
    collect_macros(root, "", macros, 0);
    // "Macro", "Module.Macro" or "Library.Module.Macro": the first whose
    // trailing parts equal the name.
    std::string uri;
    for (const auto& [dotted, u] : macros)
      if (dotted == name || (dotted.size() > name.size() && dotted.ends_with("." + name))) {
        uri = u;
        break;
      }
    if (uri.empty()) throw core::NotFound("the workbook has no macro named " + name);
    auto script = provider->getScript(to_ou(uri));
    Sequence<Any> in(static_cast<sal_Int32>(args.size()));
    for (std::size_t i = 0; i < args.size(); ++i) in.getArray()[i] = to_any(args[i]);
    // invoke reports arguments that the macro changed through these two sequences. They are not
    // passed on, so the caller gets only the return value.
    Sequence<sal_Int16> out_index;
    Sequence<Any> out;
    return from_any(script->invoke(in, out_index, out));
  });
}

namespace {

// Pivot tables belong to a sheet, so positions count within that sheet, not across the workbook.
Reference<css::container::XIndexAccess> pivot_tables_of(Workbook& book, const std::string& sheet) {
  Reference<css::sheet::XDataPilotTablesSupplier> supplier(detail::sheet_by_name(doc_of(book), sheet), UNO_QUERY_THROW);
  return Reference<css::container::XIndexAccess>(supplier->getDataPilotTables(), UNO_QUERY_THROW);
}

}  // namespace

int Workbook::pivot_table_count(const std::string& sheet) {
  return uno_guard("the pivot tables could not be read",
                   [&] { return static_cast<int>(pivot_tables_of(*this, sheet)->getCount()); });
}

void Workbook::refresh_pivot_table(const std::string& sheet, int position) {
  uno_guard("the pivot table could not be refreshed", [&] {
    auto tables = pivot_tables_of(*this, sheet);
    // Positions count from 1. The check runs before the index is used, so 0 or a position past the
    // end gives InvalidArgument.
    if (position < 1 || position > tables->getCount()) throw core::InvalidArgument("no pivot table at that position");
    // refresh makes the table read its source data again. Position 1 is index 0 in the collection.
    Reference<css::sheet::XDataPilotTable>(tables->getByIndex(position - 1), UNO_QUERY_THROW)->refresh();
  });
}

}  // namespace qv::sheet
