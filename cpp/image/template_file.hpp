#pragma once
// Template pictures from files.
#include <optional>
#include <string>

#include "core/picture.hpp"
#include "image/match.hpp"

namespace qv::image {

// The picture in the file, decoded in colour (BGR, any alpha dropped) or
// in gray (one channel: the gray form of the colour picture, as the matcher
// makes it of a capture); none when the bytes are no picture that
// core::decode_picture takes. core::SystemError when the file cannot be read.
std::optional<core::Picture> load_template(const std::string& path, bool gray);

}  // namespace qv::image
