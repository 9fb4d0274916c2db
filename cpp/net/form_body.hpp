#pragma once
// A multipart/form-data body of text fields and open files, streamed to the
// transfer. It is made once per attempt, so that every hop of a 307 or 308
// redirect sends the very same bytes (boundary included) from the start.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "net/multipart.hpp"

namespace qv::net {

class FormBody {
 public:
  // The fields first, then one part per upload, in order. The uploads must
  // stay open while the body is read.
  FormBody(const std::vector<std::pair<std::string, std::string>>& fields, const std::vector<OpenUpload>& uploads);

  const std::string& boundary() const { return boundary_; }
  std::int64_t size() const { return size_; }

  // Starts reading from the first byte again.
  void rewind() { position_ = 0; }

  // Copies up to `room` bytes at the current position into `buffer`; the
  // number copied (0 at the end), or -1 when a file reads short or fails.
  std::int64_t read(char* buffer, std::int64_t room);

 private:
  struct Piece {
    std::string text;  // the piece itself, or
    int fd = -1;       // a file's first `length` bytes
    std::int64_t length = 0;
  };
  void add_text(std::string text);

  std::string boundary_;
  std::vector<Piece> pieces_;
  std::int64_t size_ = 0;
  std::int64_t position_ = 0;
};

}  // namespace qv::net
