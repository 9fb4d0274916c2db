/*
 * Turns the upload fields of a request into open descriptors with the name, media type and size
 * that a multipart body needs. open_uploads walks the fields in order and passes each non-empty
 * path to open_one, which checks and opens the file and asks guess_media_type for its type. The
 * extension table behind that is shared by all calls and loaded on first use.
 */
#include "net/multipart.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "core/ascii_case.hpp"
#include "core/errors.hpp"
#include "files/path_rules.hpp"
#include "net/http_errors.hpp"

namespace qv::net {
namespace {

using MediaTable = std::unordered_map<std::string, std::string>;

// emplace keeps an existing entry, so the first line naming an extension wins. If the file cannot
// be read the table stays empty and every lookup ends in the default type.
MediaTable load_media_table() {
  MediaTable table;
  std::ifstream in("/etc/mime.types");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string type, extension;
    if (!(words >> type)) continue;
    while (words >> extension) table.emplace("." + extension, type);
  }
  return table;
}

const MediaTable& media_table() {
  // Initialised once, even with several threads calling; later edits of the system file go
  // unnoticed by a running process.
  static const MediaTable table = load_media_table();
  return table;
}

std::string errno_text(int err, const std::string& path) {
  return "[Errno " + std::to_string(err) + "] " + std::strerror(err) + ": '" + path + "'";
}

OpenUpload open_one(const UploadField& field, const std::string& path) {
  struct stat facts{};
  // c_str() would end at an embedded NUL and name another file. Requiring a regular file also
  // keeps open from blocking on a FIFO.
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode))
    throw UploadFileError("文件不存在或不可访问: " + path);
  core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) throw UploadFileError("打开文件失败 " + path + ": " + errno_text(errno, path));
  OpenUpload upload;
  upload.field = field.name;
  upload.file_name = files::base_name(path);
  upload.media_type = guess_media_type(path);
  // The size comes from the open descriptor, as the path may name a different file by now.
  if (::fstat(fd.get(), &facts) == 0) upload.size = facts.st_size;
  upload.fd = std::move(fd);
  return upload;
}

}  // namespace

std::string guess_media_type(const std::string& path) {
  const std::string extension = files::extension(path);
  if (!extension.empty()) {
    const MediaTable& table = media_table();
    auto found = table.find(extension);
    // The exact spelling goes first; ".JPG" is looked up as ".jpg" only when the table lacks it.
    if (found == table.end()) found = table.find(core::ascii_lower(extension));
    if (found != table.end()) return found->second;
  }
  return "application/octet-stream";
}

std::vector<OpenUpload> open_uploads(const std::vector<UploadField>& fields) {
  std::vector<OpenUpload> uploads;
  // Kept apart from uploads.empty(): a field of kind nothing yields an empty list without an
  // error, while fields with only empty paths still throw.
  bool any = false;
  for (const UploadField& field : fields) {
    if (field.kind == UploadField::Kind::nothing) {
      any = true;
      continue;
    }
    if (field.kind == UploadField::Kind::empty) {
      any = true;
      OpenUpload empty;
      empty.field = field.name;
      empty.file_name = field.name;
      empty.media_type = "application/octet-stream";
      uploads.push_back(std::move(empty));
      continue;
    }
    for (const std::string& path : field.paths) {
      if (path.empty()) continue;
      uploads.push_back(open_one(field, path));
      any = true;
    }
  }
  if (!any) throw core::InvalidArgument("没有可用的文件可上传（检查 paths/权限）");
  return uploads;
}

}  // namespace qv::net
