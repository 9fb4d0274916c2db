#pragma once
// The bytes of all files in a folder tree.
#include <cstdint>
#include <string>

#include "core/interrupt.hpp"

namespace qv::files {

// The sum of the sizes of every file in the tree of `top` (links to files
// count with their target's size; links to folders add nothing and are not
// entered; folders that cannot be listed are skipped). core::SystemError for
// an entry whose size cannot be read (a broken link, one removed meanwhile).
std::uint64_t folder_size(const std::string& top, const core::InterruptCheck& check = {});

}  // namespace qv::files
