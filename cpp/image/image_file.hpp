#pragma once
// Pictures written to files.
#include <string>

#include "core/interrupt.hpp"
#include "core/picture.hpp"

namespace qv::image {

// Writes a BGR picture in the format its extension names (.png, .jpg, .jpeg,
// .bmp, .tif, .tiff, .webp ...), through a temporary file beside `path` and a
// rename (`check` runs while a rewrite in place waits for another writer of
// the file). Raises core::InvalidArgument for an unknown extension and
// core::SystemError when the file cannot be written.
void save_image(const core::Picture& image, const std::string& path, const core::InterruptCheck& check = {});

}  // namespace qv::image
