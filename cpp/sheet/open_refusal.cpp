#include "sheet/open_refusal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "core/unique_fd.hpp"
#include "sheet/file_urls.hpp"

namespace qv::sheet {
namespace {

// Enough of a file to see what it is.
constexpr std::size_t kHeadSize = 64 * 1024;

constexpr std::string_view kZip("PK\x03\x04", 4);
constexpr std::string_view kCompoundFile("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

struct Head {
  int error = 0;  // errno of a file that could not be read
  std::string bytes;
};

Head read_head(const std::string& path) {
  Head head;
  core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat st{};
  if (!fd || ::fstat(fd.get(), &st) != 0) {
    head.error = errno;
    return head;
  }
  if (S_ISDIR(st.st_mode)) {
    head.error = EISDIR;
    return head;
  }
  if (!S_ISREG(st.st_mode)) return head;  // a pipe or device holds no workbook
  head.bytes.resize(kHeadSize);
  std::size_t got = 0;
  while (got < kHeadSize) {
    ssize_t n = ::read(fd.get(), head.bytes.data() + got, kHeadSize - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  head.bytes.resize(got);
  return head;
}

bool starts_with(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

// An OpenDocument package names its kind ("spreadsheet", "text") in a
// first entry "mimetype" stored as it is; empty for other files.
std::string_view opendocument_kind(std::string_view bytes) {
  constexpr std::string_view odf("application/vnd.oasis.opendocument.");
  if (!starts_with(bytes, kZip) || bytes.size() < 38 || bytes.substr(30, 8) != "mimetype") return {};
  std::string_view type = bytes.substr(38, 64);
  if (!starts_with(type, odf)) return {};
  return type.substr(odf.size());
}

bool holds_binary_bytes(std::string_view bytes) {
  // Text in UTF-16 has zero bytes too, and a byte order mark to say so.
  if (starts_with(bytes, "\xFF\xFE") || starts_with(bytes, "\xFE\xFF")) return false;
  return bytes.find('\0') != std::string_view::npos;
}

}  // namespace

bool is_text_file(const std::string& path) {
  Head head = read_head(path);
  return head.error == 0 && !holds_binary_bytes(head.bytes);
}

core::Error open_refusal(const std::string& path, bool password_given) {
  const std::string prefix = "the workbook could not be opened: " + path;
  Head head = read_head(path);
  if (head.error != 0) return core::Error(prefix + ": " + std::strerror(head.error));
  std::string_view bytes = head.bytes;
  std::string why;
  std::string_view kind = opendocument_kind(bytes);
  // Protected workbooks are compound files, or packages of the office's own format.
  bool may_be_protected = starts_with(bytes, kCompoundFile) || starts_with(kind, "spreadsheet");
  if (!kind.empty() && !starts_with(kind, "spreadsheet"))
    why = "is not a spreadsheet";
  else if (password_given && (starts_with(bytes, kZip) || starts_with(bytes, kCompoundFile)))
    why = "is damaged or the password is wrong";
  else if (may_be_protected)
    why = "is damaged or needs a password";
  else if (bytes.empty() || starts_with(bytes, kZip))
    why = "is damaged";
  else
    why = "is not a spreadsheet";
  return core::Error(prefix + " " + why + " (expected " + format_name_for(path) + ")");
}

}  // namespace qv::sheet
