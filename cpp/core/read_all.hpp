#pragma once
// Reads what is left of an open file descriptor.
#include <cstddef>
#include <limits>
#include <optional>
#include <string>

namespace qv::core {

// Everything up to the end of the file; none on a read error or when the
// content grows past `limit` bytes.
std::optional<std::string> read_all(int fd,
                                    std::size_t limit = std::numeric_limits<std::size_t>::max());

}  // namespace qv::core
