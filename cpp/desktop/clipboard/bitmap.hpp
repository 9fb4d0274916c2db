#pragma once
// Pictures on the clipboard: bitmap files made from device-independent
// bitmaps, and the PNG and BMP forms of a picture file.
#include <string>
#include <vector>

#include "desktop/clipboard/formats.hpp"

namespace qv::desktop::clipboard {

// Where the pixels of a device-independent bitmap (an information header of
// any version, then colour masks and a colour table as the header asks, then
// the pixels) start in a bitmap file: 14 for the file header plus the bytes
// before the pixels. core::InvalidArgument when `dib` is no bitmap or is cut
// short.
std::size_t pixel_offset(const std::string& dib);

// A bitmap file: the 14-byte file header ("BM", the file's size, 0, the
// pixel offset) and `dib` exactly as it is.
std::string bitmap_file(const std::string& dib);

// The device-independent bitmap in the bytes a program offers as image/bmp:
// a whole bitmap file loses its file header, a bare bitmap stays as it is.
std::string dib_of(const std::string& image_bmp);

// A picture in a format that core::decode_picture takes as a 24-bit bitmap
// file. core::InvalidArgument when it is refused or cannot be decoded.
std::string bitmap_file_of_picture(const std::string& encoded);

// The picture file at `path` as opaque RGB (transparency and palette
// dropped, orientation tags ignored), offered as image/png and image/bmp (a
// whole 24-bit bitmap file). core::InvalidArgument when it is no picture
// that core::decode_picture takes; core::SystemError when it cannot be read.
std::vector<Offer> picture_offers(const std::string& path);

}  // namespace qv::desktop::clipboard
