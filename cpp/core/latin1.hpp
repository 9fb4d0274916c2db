#pragma once
// Latin-1, the encoding of X11's STRING type, as UTF-8.
#include <string>

namespace qv::core {

std::string latin1_to_utf8(const std::string& latin1);

}  // namespace qv::core
