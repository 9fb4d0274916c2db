// Workbook life cycle and sheet management.
#include "sheet/workbook.hpp"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/frame/XTitle.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/util/Date.hpp>

#include <filesystem>

#include "core/errors.hpp"
#include "sheet/file_urls.hpp"
#include "sheet/office.hpp"
#include "sheet/sheet_access.hpp"
#include "sheet/uno_text.hpp"

namespace qv::sheet {
namespace css = com::sun::star;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

namespace {

// Goes through document(), so a closed book or an ended office is reported before any UNO work. A
// document of another kind throws a UNO exception, which the caller's uno_guard must turn into
// core::Error.
Reference<css::sheet::XSpreadsheetDocument> spreadsheet(const Workbook& book) {
  return Reference<css::sheet::XSpreadsheetDocument>(book.document(), UNO_QUERY_THROW);
}

Reference<css::sheet::XSpreadsheetView> view_of(const Workbook& book) {
  Reference<css::frame::XModel> model(book.document(), UNO_QUERY_THROW);
  Reference<css::sheet::XSpreadsheetView> view(model->getCurrentController(), UNO_QUERY);
  // The plain query above leaves a missing controller as a null view, which gets this message
  // instead of a bare UNO failure.
  if (!view.is()) throw core::Error("the workbook has no view");
  return view;
}

bool has_sheet(const Reference<css::sheet::XSpreadsheetDocument>& doc, const std::string& name) {
  return doc->getSheets()->hasByName(to_ou(name));
}

}  // namespace

// The office is kept only as a weak pointer, as the office keeps its books: a book never keeps an
// office process alive.
Workbook::Workbook(std::shared_ptr<Office> office, const Reference<css::lang::XComponent>& doc)
    : office_(office), doc_(doc) {}

// The gate to the document for the other methods. The caller gets its own reference, which stays
// valid as an object even if another thread's close() clears doc_ meanwhile; calls on it may then
// fail.
Reference<css::lang::XComponent> Workbook::document() const {
  Reference<css::lang::XComponent> doc;
  {
    // Not held while the office is asked: the office locks itself, then its books.
    std::lock_guard lock(mutex_);
    doc = doc_;
  }
  // Closed is tested before quit, so a book closed earlier says so even when its office has ended
  // since. Both errors are core::Error, not UNO exceptions, and pass through uno_guard unchanged.
  if (!doc.is()) throw core::Error("the workbook is closed");
  auto office = office_.lock();
  if (!office || !office->running()) throw OfficeQuit();
  return doc;
}

// Tells only whether close() has succeeded: a book whose office died still counts as open here,
// while document() throws for it.
bool Workbook::is_open() const {
  std::lock_guard lock(mutex_);
  return doc_.is();
}

std::string Workbook::full_path() const {
  return uno_guard("the workbook's path could not be read", [&] {
    Reference<css::frame::XModel> model(document(), UNO_QUERY_THROW);
    return url_to_path(from_ou(model->getURL()));
  });
}

std::string Workbook::name() const {
  std::string path = full_path();
  if (!path.empty()) return std::filesystem::path(path).filename().string();
  return uno_guard("the workbook's name could not be read", [&] {
    Reference<css::frame::XTitle> title(document(), UNO_QUERY_THROW);
    return from_ou(title->getTitle());
  });
}

// The day from which the document counts its date numbers; it is a setting of each document, so it
// is read rather than assumed.
DateParts Workbook::null_date() {
  return uno_guard("the workbook's settings could not be read", [&] {
    Reference<css::beans::XPropertySet> props(document(), UNO_QUERY_THROW);
    css::util::Date d;
    props->getPropertyValue("NullDate") >>= d;
    DateParts out;
    out.year = d.Year;
    out.month = d.Month;
    out.day = d.Day;
    return out;
  });
}

void Workbook::save() {
  uno_guard("the workbook could not be saved", [&] {
    Reference<css::frame::XStorable> storable(document(), UNO_QUERY_THROW);
    // A new workbook has no location to store to, so it is turned away here with advice instead of
    // the office's own error.
    if (!storable->hasLocation()) throw core::Error("the workbook has no file yet: save it under a path first");
    storable->store();
  });
}

void Workbook::save_as(const std::string& path) {
  uno_guard("the workbook could not be saved", [&] {
    Reference<css::frame::XStorable> storable(document(), UNO_QUERY_THROW);
    std::vector<css::beans::PropertyValue> props(2);
    props[0].Name = "FilterName";
    props[0].Value <<= to_ou(save_filter_for(path));
    props[1].Name = "Overwrite";
    props[1].Value <<= true;
    // Text formats need filter options besides the filter name, so the third property is added
    // only when the path has a CSV filter.
    if (!csv_filter_for(path).empty()) {
      css::beans::PropertyValue options;
      options.Name = "FilterOptions";
      options.Value <<= to_ou(csv_filter_options());
      props.push_back(options);
    }
    const std::string url = path_to_url(path);
    // storeAsURL also moves the document to the new file, so a later save() writes there and
    // full_path() reports it. Overwrite lets it replace an existing file.
    storable->storeAsURL(to_ou(url),
                         css::uno::Sequence<css::beans::PropertyValue>(props.data(), static_cast<sal_Int32>(props.size())));
    // Reached only after a successful store, so a failed save leaves no URL with the office for
    // its lock file clean-up.
    if (auto office = office_.lock()) office->track_file(url);
  });
}

// A second close throws, since document() rejects a closed book. That call stands outside the try:
// when it finds the process dead, running() has already reaped it. The catch handles an office
// that dies during the close itself.
void Workbook::close() {
  auto doc = document();
  try {
    uno_guard("the workbook could not be closed", [&] { detail::close_document(doc); });
  } catch (const OfficeQuit&) {
    // The office died under the book: what is left of it ends with the
    // book instead of lingering as a zombie with its profile on disk.
    if (auto office = office_.lock()) office->quit();
    throw;
  }
  // Locked only now, so mutex_ is not held during the call into the office. If closing failed,
  // this is not reached and the book stays open for another try.
  std::lock_guard lock(mutex_);
  doc_.clear();
}

void Workbook::activate() {
  uno_guard("the workbook could not be activated", [&] {
    Reference<css::frame::XModel> model(document(), UNO_QUERY_THROW);
    auto controller = model->getCurrentController();
    // A document without a controller or frame is left as it is, without an error.
    if (controller.is() && controller->getFrame().is()) controller->getFrame()->activate();
  });
}

std::vector<std::string> Workbook::sheet_names() {
  return uno_guard("the sheets could not be read", [&] {
    std::vector<std::string> names;
    for (const auto& n : spreadsheet(*this)->getSheets()->getElementNames()) names.push_back(from_ou(n));
    return names;
  });
}

std::string Workbook::active_sheet() {
  return uno_guard("the active sheet could not be read", [&] {
    Reference<css::container::XNamed> named(view_of(*this)->getActiveSheet(), UNO_QUERY_THROW);
    return from_ou(named->getName());
  });
}

void Workbook::select_sheet(const std::string& sheet) {
  uno_guard("the sheet could not be activated", [&] {
    view_of(*this)->setActiveSheet(detail::sheet_by_name(spreadsheet(*this), sheet));
  });
}

std::string Workbook::add_sheet(const std::optional<std::string>& name, const std::string& anchor, bool before) {
  return uno_guard("the sheet could not be added", [&] {
    auto doc = spreadsheet(*this);
    // The new sheet takes this index and pushes later sheets right. With the anchor at 0, before
    // gives 0 and after gives 1; after the last sheet the index equals the count, which appends.
    short position = detail::sheet_position(doc, anchor);
    if (!before) ++position;
    std::string new_name;
    if (name) {
      new_name = *name;
    } else {
      // The office's own naming: the first free "SheetN" past the count.
      Reference<css::container::XIndexAccess> sheets(doc->getSheets(), UNO_QUERY_THROW);
      // With three sheets the search starts at "Sheet4" and goes on to "Sheet5" if that is taken.
      // The name is assigned inside the test, so new_name holds the free one when the loop ends.
      for (int n = sheets->getCount() + 1;; ++n)
        if (!has_sheet(doc, new_name = "Sheet" + std::to_string(n))) break;
    }
    doc->getSheets()->insertNewByName(to_ou(new_name), position);
    // insertNewByName returns nothing, so the sheet is looked up by name to make it the active
    // one.
    view_of(*this)->setActiveSheet(detail::sheet_by_name(doc, new_name));
    return new_name;
  });
}

void Workbook::delete_sheet(const std::string& sheet) {
  uno_guard("the sheet could not be deleted", [&] {
    auto doc = spreadsheet(*this);
    // Called only for its check: a missing sheet gives NotFound with the sheet's name before
    // anything is removed.
    detail::sheet_by_name(doc, sheet);
    doc->getSheets()->removeByName(to_ou(sheet));
  });
}

void Workbook::rename_sheet(const std::string& sheet, const std::string& new_name) {
  uno_guard("the sheet could not be renamed", [&] {
    Reference<css::container::XNamed> named(detail::sheet_by_name(spreadsheet(*this), sheet), UNO_QUERY_THROW);
    named->setName(to_ou(new_name));
    // setName reports no result, so the name is read back: any difference from the requested text
    // counts as a refusal.
    if (from_ou(named->getName()) != new_name) throw core::Error("the sheet name was refused: " + new_name);
  });
}

std::string Workbook::copy_sheet(const std::string& sheet, bool before) {
  return uno_guard("the sheet could not be copied", [&] {
    auto doc = spreadsheet(*this);
    short position = detail::sheet_position(doc, sheet);
    std::string copy_name;
    // Copying "Data" tries "Data_2", then "Data_3" and so on; copying "Data_2" itself starts at
    // "Data_2_2".
    for (int n = 2;; ++n)
      if (!has_sheet(doc, copy_name = sheet + "_" + std::to_string(n))) break;
    // Using the sheet's own index puts the copy in its place and moves the original right; one
    // more puts the copy just after it.
    doc->getSheets()->copyByName(to_ou(sheet), to_ou(copy_name), before ? position : static_cast<short>(position + 1));
    return copy_name;
  });
}

std::pair<int, int> Workbook::used_last_cell(const std::string& sheet) {
  return uno_guard("the used range could not be read", [&] {
    auto s = detail::sheet_by_name(spreadsheet(*this), sheet);
    Reference<css::sheet::XSheetCellCursor> cursor = s->createCursor();
    Reference<css::sheet::XUsedAreaCursor> used(cursor, UNO_QUERY_THROW);
    // The first move, with false, shrinks the cursor to the start of the used area; the second,
    // with true, stretches it from there to the end. Without that order the range would not span
    // the used area.
    used->gotoStartOfUsedArea(false);
    used->gotoEndOfUsedArea(true);
    Reference<css::sheet::XCellRangeAddressable> addr(cursor, UNO_QUERY_THROW);
    auto a = addr->getRangeAddress();
    // UNO addresses count from 0: an area ending at row index 9 and column index 3 gives (10, 4).
    // The row comes first.
    return std::make_pair(static_cast<int>(a.EndRow) + 1, static_cast<int>(a.EndColumn) + 1);
  });
}

}  // namespace qv::sheet
