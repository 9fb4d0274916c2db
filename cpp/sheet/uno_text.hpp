#pragma once
// UTF-8 text to and from UNO strings, and the one place where UNO's own
// exception family becomes the engine's: every sheet entry point runs its
// UNO work inside uno_guard so that no UNO exception escapes the area.
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/uno/Exception.hpp>
#include <com/sun/star/uno/Reference.hxx>
#include <rtl/ustring.hxx>

#include <string>
#include <string_view>

#include "core/errors.hpp"

namespace qv::sheet {

inline rtl::OUString to_ou(std::string_view text) {
  return rtl::OUString(text.data(), static_cast<sal_Int32>(text.size()), RTL_TEXTENCODING_UTF8);
}

inline std::string from_ou(const rtl::OUString& text) {
  rtl::OString utf8 = rtl::OUStringToOString(text, RTL_TEXTENCODING_UTF8);
  return std::string(utf8.getStr(), static_cast<std::size_t>(utf8.getLength()));
}

// The office's process is gone (it crashed or was ended from outside):
// every call on it and on its books fails with this.
class OfficeQuit : public core::Error {
 public:
  OfficeQuit() : core::Error("the spreadsheet application has quit") {}
};

// A UNO exception as core::Error with the office's message, or `fallback`
// when the office gave none worth reading.
inline core::Error office_error(const com::sun::star::uno::Exception& e, const char* fallback) {
  std::string message = from_ou(e.Message);
  // The office appends source positions after a newline; they help nobody.
  auto cut = message.find('\n');
  if (cut != std::string::npos) message.resize(cut);
  // A message that is only a source position says nothing to a script.
  if (message.rfind("at ", 0) == 0 && message.find(".cxx:") != std::string::npos) message.clear();
  return core::Error(message.empty() ? fallback : message);
}

// Runs `work`, turning a UNO exception into core::Error (see office_error).
template <class Work>
auto uno_guard(const char* fallback, Work&& work) -> decltype(work()) {
  try {
    return work();
  } catch (const com::sun::star::lang::DisposedException& e) {
    // The bridge to the office names itself when the office's end closed
    // the pipe; its own text names neither the office nor the book.
    if (com::sun::star::uno::Reference<com::sun::star::bridge::XBridge>(e.Context, com::sun::star::uno::UNO_QUERY).is())
      throw OfficeQuit();
    throw office_error(e, fallback);
  } catch (const com::sun::star::uno::Exception& e) {
    throw office_error(e, fallback);
  }
}

}  // namespace qv::sheet
