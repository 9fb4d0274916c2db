#pragma once
// UTF-8 text to and from UNO strings, and the one place where UNO's own
// exception family becomes the engine's: every sheet entry point runs its
// UNO work inside uno_guard so that no UNO exception escapes the area.
#include <com/sun/star/uno/Exception.hpp>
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

// Runs `work`, turning a UNO exception into core::Error with its message
// (or `fallback` when the office gave none).
template <class Work>
auto uno_guard(const char* fallback, Work&& work) -> decltype(work()) {
  try {
    return work();
  } catch (const com::sun::star::uno::Exception& e) {
    std::string message = from_ou(e.Message);
    // The office appends source positions after a newline; they help nobody.
    auto cut = message.find('\n');
    if (cut != std::string::npos) message.resize(cut);
    // A message that is only a source position says nothing to a script.
    if (message.rfind("at ", 0) == 0 && message.find(".cxx:") != std::string::npos) message.clear();
    throw core::Error(message.empty() ? fallback : message);
  }
}

}  // namespace qv::sheet
