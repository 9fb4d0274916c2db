#include "sheet/shown_block.hpp"

#include <com/sun/star/container/ElementExistException.hpp>
#include <com/sun/star/container/XNameContainer.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/script/XLibraryContainer.hpp>
#include <com/sun/star/script/provider/XScript.hpp>
#include <com/sun/star/script/provider/XScriptProvider.hpp>
#include <com/sun/star/script/provider/theMasterScriptProviderFactory.hpp>

#include "sheet/uno_text.hpp"

namespace qv::sheet::detail {
namespace {

using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY_THROW;

// Each cell read across the bridge costs a round trip or three (the cell
// object, its text interface, its string): over a million cells that is
// minutes. The same reads run inside the office as a macro of the
// application's own library (the throw-away profile's, trusted like every
// macro of the application; the documents and their macros are untouched)
// and cost microseconds each. The lines are an array of one more than the
// rows, so that Join ends the last row with CR LF too.
constexpr const char* kLibrary = "QvWorkerSheet";
constexpr const char* kModule = "Shown";
constexpr const char* kSource =
    "Function Block(oRange As Object, nRows As Long, nColumns As Long) As String\n"
    "  Dim aLines(nRows) As String, aCells(nColumns - 1) As String\n"
    "  Dim r As Long, c As Long\n"
    "  For r = 0 To nRows - 1\n"
    "    For c = 0 To nColumns - 1\n"
    "      aCells(c) = oRange.getCellByPosition(c, r).getString()\n"
    "    Next c\n"
    "    aLines(r) = Join(aCells, Chr(9))\n"
    "  Next r\n"
    "  Block = Join(aLines, Chr(13) & Chr(10))\n"
    "End Function\n";

// The macro, put into the application's library on the office's first read
// (its profile is new with every office).
void install(const Reference<css::uno::XComponentContext>& context) {
  Reference<css::script::XLibraryContainer> libraries(
      context->getServiceManager()->createInstanceWithContext("com.sun.star.script.ApplicationScriptLibraryContainer",
                                                              context),
      UNO_QUERY_THROW);
  const rtl::OUString library = rtl::OUString::createFromAscii(kLibrary);
  const rtl::OUString module = rtl::OUString::createFromAscii(kModule);
  // Another thread's read may put them there between the look and the put:
  // then they are there, as wanted.
  try {
    if (!libraries->hasByName(library)) libraries->createLibrary(library);
  } catch (const css::container::ElementExistException&) {
  }
  libraries->loadLibrary(library);
  Reference<css::container::XNameContainer> modules(libraries->getByName(library), UNO_QUERY_THROW);
  try {
    if (!modules->hasByName(module)) modules->insertByName(module, Any(rtl::OUString::createFromAscii(kSource)));
  } catch (const css::container::ElementExistException&) {
  }
}

}  // namespace

std::string shown_block(const Reference<css::uno::XComponentContext>& context,
                        const Reference<css::table::XCellRange>& range, int rows, int columns) {
  install(context);
  auto provider = css::script::provider::theMasterScriptProviderFactory::get(context)->createScriptProvider(
      Any(rtl::OUString()));
  auto script = provider->getScript(to_ou(std::string("vnd.sun.star.script:") + kLibrary + "." + kModule +
                                          ".Block?language=Basic&location=application"));
  Sequence<Any> in(3);
  in.getArray()[0] <<= range;
  in.getArray()[1] <<= static_cast<sal_Int32>(rows);
  in.getArray()[2] <<= static_cast<sal_Int32>(columns);
  Sequence<sal_Int16> out_index;
  Sequence<Any> out;
  rtl::OUString text;
  script->invoke(in, out_index, out) >>= text;
  return from_ou(text);
}

}  // namespace qv::sheet::detail
