#pragma once
// The size of a picture file.
#include <string>
#include <utility>

namespace qv::files {

// Width and height in pixels, as the header declares them
// (core::read_picture_header); core::SystemError when the file cannot be
// read, or EINVAL when its header is refused.
std::pair<int, int> picture_size(const std::string& path);

}  // namespace qv::files
