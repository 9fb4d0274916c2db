#pragma once
// Template pictures from files.
#include <optional>
#include <string>

#include "image/pixels.hpp"

namespace qv::image {

// The picture in the file, decoded in gray (one channel) or in colour (BGR,
// any alpha dropped); none when the bytes are no picture that the decoder
// knows. core::SystemError when the file cannot be read.
std::optional<Picture> load_template(const std::string& path, bool gray);

}  // namespace qv::image
