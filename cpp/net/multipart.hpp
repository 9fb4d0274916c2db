#pragma once
// The files of a multipart upload: opened afresh for every attempt, each
// with its base name and media type.
#include <cstdint>
#include <string>
#include <vector>

#include "core/unique_fd.hpp"

namespace qv::net {

struct UploadField {
  enum class Kind {
    nothing,  // a field given no value: counts as given, sends nothing
    empty,    // a field given an empty value: one part without content
    paths,    // one part per path; empty paths are skipped
  };
  std::string name;
  Kind kind = Kind::paths;
  std::vector<std::string> paths;
};

struct OpenUpload {
  std::string field;
  std::string file_name;  // the path's base name; empty for an empty part
  std::string media_type;
  core::UniqueFd fd;      // invalid for an empty part
  std::int64_t size = 0;
};

// Checks and opens every path, field by field. UploadFileError for a path
// that is not a readable file ("文件不存在或不可访问: " or "打开文件失败 ");
// core::InvalidArgument when no field is left at all. Files already opened
// close again when it throws.
std::vector<OpenUpload> open_uploads(const std::vector<UploadField>& fields);

// The media type for a file name by its extension, from the system's table
// (/etc/mime.types); "application/octet-stream" when the table lacks it.
std::string guess_media_type(const std::string& path);

}  // namespace qv::net
