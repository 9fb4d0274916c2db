// The forms of a text and of a file list on the clipboard.
#include "desktop/clipboard/formats.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "core/errors.hpp"
#include "core/latin1.hpp"

namespace qv::desktop::clipboard {
namespace {

// Lays out UTF-16 with the low byte first and no byte order mark. A character such as 😀 is two
// units in the string, so it gives four bytes.
std::string utf16(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

// The reference points into `offers`, so the vector must outlive it. A missing target throws,
// which fails the test.
const Offer& find(const std::vector<Offer>& offers, const std::string& target) {
  for (const auto& o : offers)
    if (o.target == target) return o;
  throw std::runtime_error("no " + target);
}

TEST(ClipboardFormats, TextInEveryForm) {
  // The last byte is not valid UTF-8: the UTF8_STRING form passes it on unchanged, and the STRING
  // form shows "?" for it.
  const auto offers = text_offers("Grüße 中 \xFF");
  EXPECT_EQ(*find(offers, "UTF8_STRING").data, "Grüße 中 \xFF");
  EXPECT_EQ(find(offers, "TEXT").type, "UTF8_STRING");
  // STRING is Latin-1: ü and ß stay, the rest becomes "?".
  EXPECT_EQ(*find(offers, "STRING").data, "Gr\xFC\xDF" "e ? ?");
  EXPECT_EQ(core::latin1_to_utf8("caf\xE9"), "café");
}

TEST(ClipboardFormats, FileUris) {
  EXPECT_EQ(file_uri("/tmp/a b#%.txt"), "file:///tmp/a%20b%23%25.txt");
  // Each byte of the UTF-8 form is escaped by itself, so one character gives three escapes;
  // slashes stay.
  EXPECT_EQ(file_uri("/x/中"), "file:///x/%E4%B8%AD");
  EXPECT_EQ(file_uri("/A-z_0.9~"), "file:///A-z_0.9~");
}

TEST(ClipboardFormats, DropRecord) {
  const std::string header(20, 'H');
  EXPECT_EQ(drop_files_record(header, {}), header + std::string(4, '\0'));
  // A zero unit ends each name and one more ends the list, hence four zero bytes after the last
  // name.
  EXPECT_EQ(drop_files_record(header, {"/a", "/中😀"}),
            header + utf16(u"/a") + std::string(2, '\0') + utf16(u"/中😀") + std::string(4, '\0'));
  // A zero inside a name would end it early in the record, so it is refused.
  EXPECT_THROW(drop_files_record(header, {std::string("/a\0b", 4)}), core::InvalidArgument);
}

TEST(ClipboardFormats, FileListsNameAbsolutePaths) {
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  const auto offers = file_offers({"rel/x.txt", "/abs/../y"}, std::string(20, '\0'));
  const std::string here = file_uri(std::string(cwd) + "/rel/x.txt");
  // Relative paths are joined to the current folder and ".." is resolved, so "/abs/../y" becomes
  // "/y". Here every line ends in CR LF, while the GNOME form has no line end after the last.
  EXPECT_EQ(*find(offers, "text/uri-list").data, here + "\r\nfile:///y\r\n");
  EXPECT_EQ(*find(offers, "x-special/gnome-copied-files").data, "copy\n" + here + "\nfile:///y");
  EXPECT_THROW(file_offers({""}, ""), core::InvalidArgument);
}

}  // namespace
}  // namespace qv::desktop::clipboard
