#pragma once
// The size of a JPEG picture as the JPEG library reads it from the header,
// which is how the image library's decoder reads it too: a reader of our own
// would sooner or later read some bytes differently (fill bytes, stuffed
// bytes, a second frame header) and check another size than gets decoded.
#include <cstdint>
#include <string_view>
#include <utility>

namespace qv::core {

// Width and height; core::InvalidArgument with the library's reason when the
// header cannot be read (no frame before the first scan, a size beyond the
// library's own bound, bytes cut short).
std::pair<std::uint32_t, std::uint32_t> jpeg_size(std::string_view bytes);

}  // namespace qv::core
