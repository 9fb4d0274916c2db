/*
 * Writes one text, or one list of files, in several clipboard forms and returns them as offers
 * that hold their bytes by shared pointer. Text keeps its UTF-8 bytes untouched for three targets
 * and is decoded only for the Latin-1 one. File paths are made absolute first, then feed both URI
 * lists and the UTF-16 record. code_points is the decoder behind the Latin-1 and UTF-16 forms, so
 * broken UTF-8 is replaced there and nowhere else.
 */
#include "desktop/clipboard/formats.hpp"

#include <cstdint>
#include <filesystem>

#include "core/errors.hpp"

namespace qv::desktop::clipboard {
namespace {

std::shared_ptr<const std::string> share(std::string bytes) {
  return std::make_shared<const std::string>(std::move(bytes));
}

// The code points of UTF-8 text; a byte that starts no valid sequence
// counts as U+FFFD.
std::vector<char32_t> code_points(const std::string& utf8) {
  std::vector<char32_t> out;
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = s[i];
    // The lead byte decides the length; 0 marks a stray continuation byte or a value of 0xF8 and
    // above.
    int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    char32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
    // Keeps a sequence cut off at the end of the text from being read past it.
    bool ok = len > 0 && i + len <= n;
    for (int k = 1; ok && k < len; ++k) {
      ok = (s[i + k] & 0xC0) == 0x80;
      // E2 82 AC starts as 0x2, grows to 0x82 and ends as 0x20AC.
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not text.
    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // C0 80 decodes to 0, below the 0x80 that two bytes must reach, so it is refused.
    ok = ok && cp >= smallest[len] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    out.push_back(ok ? cp : 0xFFFD);
    // A failed sequence advances by one byte only, so valid text after it is not swallowed: E2 82
    // 41 gives U+FFFD, U+FFFD, "A".
    i += ok ? len : 1;
  }
  return out;
}

void put_unit(std::string& out, std::uint16_t unit) {
  out.push_back(static_cast<char>(unit & 0xFF));
  out.push_back(static_cast<char>(unit >> 8));
}

std::string absolute(const std::string& path) {
  if (path.empty()) throw core::InvalidArgument("an empty file path");
  // Normalising is purely textual: "a/../b" becomes "b" without following symbolic links, and the
  // file need not exist.
  return std::filesystem::absolute(std::filesystem::path(path)).lexically_normal().string();
}

}  // namespace

std::vector<Offer> text_offers(const std::string& utf8) {
  auto text = share(utf8);
  std::string latin1;
  // Code points below 0x100 equal their Latin-1 bytes. A broken input byte has become U+FFFD by
  // now, so it ends as "?" too.
  for (char32_t cp : code_points(utf8)) latin1.push_back(cp < 0x100 ? static_cast<char>(cp) : '?');
  return {{"UTF8_STRING", "UTF8_STRING", text},
          {"TEXT", "UTF8_STRING", text},
          {"text/plain;charset=utf-8", "text/plain;charset=utf-8", text},
          {"STRING", "STRING", share(std::move(latin1))}};
}

std::string file_uri(const std::string& absolute_path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  // Works on bytes, not characters: a space becomes %20 and a two-byte letter becomes two escapes.
  // The unsigned type keeps the index into hex from going negative.
  for (unsigned char c : absolute_path) {
    const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (unreserved || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      uri.push_back(static_cast<char>(c));
    } else {
      uri.push_back('%');
      uri.push_back(hex[c >> 4]);
      uri.push_back(hex[c & 0xF]);
    }
  }
  return uri;
}

std::string drop_files_record(const std::string& header, const std::vector<std::string>& paths) {
  std::string out = header;
  for (const auto& path : paths) {
    for (char32_t cp : code_points(path)) {
      // A NUL inside a path would read as that path's end and split it into two entries.
      if (cp == 0) throw core::InvalidArgument("a file path with a NUL character");
      if (cp < 0x10000) {
        put_unit(out, static_cast<std::uint16_t>(cp));
      } else {
        // U+1F600 leaves 0xF600, which splits into the surrogates D83D and DE00.
        cp -= 0x10000;
        put_unit(out, static_cast<std::uint16_t>(0xD800 | (cp >> 10)));
        put_unit(out, static_cast<std::uint16_t>(0xDC00 | (cp & 0x3FF)));
      }
    }
    put_unit(out, 0);
  }
  // The list's own end; an empty list has only this one after the header.
  put_unit(out, 0);
  // A list with paths ends in two zero units, the last path's and the list's; this gives an empty
  // list the same ending.
  if (paths.empty()) put_unit(out, 0);
  return out;
}

std::vector<Offer> file_offers(const std::vector<std::string>& paths, const std::string& drop_header) {
  std::vector<std::string> full;
  std::string uri_list, copied = "copy";
  for (const auto& path : paths) {
    full.push_back(absolute(path));
    const std::string uri = file_uri(full.back());
    uri_list += uri + "\r\n";
    // The newline goes before each URI, so this form has no trailing one, and an empty list is
    // just "copy".
    copied += "\n" + uri;
  }
  return {{"text/uri-list", "text/uri-list", share(std::move(uri_list))},
          {"x-special/gnome-copied-files", "x-special/gnome-copied-files", share(std::move(copied))},
          {"application/x-qv-dropfiles", "application/x-qv-dropfiles",
           share(drop_files_record(drop_header, full))}};
}

}  // namespace qv::desktop::clipboard
