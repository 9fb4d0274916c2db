/*
 * Gathers a descriptor's content in chunks until read returns 0, retrying after signals; exactly
 * `limit` bytes still pass, one more gives none.
 */
#include "core/read_all.hpp"

#include <unistd.h>

#include <cerrno>

namespace qv::core {

std::optional<std::string> read_all(int fd, std::size_t limit) {
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) return text;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > limit) return std::nullopt;
  }
}

}  // namespace qv::core
