#pragma once
// Saves the extension's capture of the visible page (a data URL) as an image
// file, cropped when asked.
#include <optional>
#include <string>

#include "core/interrupt.hpp"

namespace qv::web {

struct CropBox {
  long long x = 0, y = 0, width = 0, height = 0;
};

// Decodes the Base64 part (between the first and the second comma) and the
// image in it, crops it to `crop` (clipped to the image), creates `folder`
// when missing and writes folder/name in the format its extension names,
// through a temporary file and a rename; an image with alpha is flattened.
void save_page_shot(const std::string& data_url, const std::string& folder, const std::string& name,
                    const std::optional<CropBox>& crop, const core::InterruptCheck& check = {});

std::string base64_decode(const std::string& text);  // core::InvalidArgument on bad input

}  // namespace qv::web
