#pragma once
// The size of a picture file.
#include <string>
#include <utility>

namespace qv::files {

// Width and height in pixels; core::SystemError when the file cannot be read
// or is no picture the image library knows.
std::pair<int, int> picture_size(const std::string& path);

}  // namespace qv::files
