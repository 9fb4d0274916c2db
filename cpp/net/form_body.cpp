/*
 * Lays the body out as a list of pieces, text held in memory and ranges of open files, and adds up
 * their lengths so that the size is known before anything is sent. Reading maps one running
 * position onto that list, so going back to the start only resets a number.
 */
#include "net/form_body.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

namespace qv::net {
namespace {

// Names travel inside quotes: the quote and line breaks percent-encoded, as
// browsers write them.
std::string quoted(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += "%22";
    else if (c == '\r') out += "%0D";
    else if (c == '\n') out += "%0A";
    else out += c;
  }
  return out + "\"";
}

std::string new_boundary() {
  static const char kHex[] = "0123456789abcdef";
  std::random_device random;
  // 24 dashes and 16 random hex digits make 40 characters; the parts are not searched for a clash.
  std::string boundary(24, '-');
  for (int i = 0; i < 16; ++i) boundary += kHex[random() % 16];
  return boundary;
}

}  // namespace

FormBody::FormBody(const std::vector<std::pair<std::string, std::string>>& fields,
                   const std::vector<OpenUpload>& uploads)
    : boundary_(new_boundary()) {
  for (const auto& [name, value] : fields)
    add_text("--" + boundary_ + "\r\nContent-Disposition: form-data; name=" + quoted(name) + "\r\n\r\n" + value +
             "\r\n");
  for (const OpenUpload& upload : uploads) {
    add_text("--" + boundary_ + "\r\nContent-Disposition: form-data; name=" + quoted(upload.field) +
             "; filename=" + quoted(upload.file_name) + "\r\nContent-Type: " + upload.media_type + "\r\n\r\n");
    // An empty upload gets no file piece, but its part headers and closing line break are still
    // sent.
    if (upload.fd && upload.size > 0) {
      pieces_.push_back(Piece{{}, upload.fd.get(), upload.size});
      size_ += upload.size;
    }
    add_text("\r\n");
  }
  add_text("--" + boundary_ + "--\r\n");
}

void FormBody::add_text(std::string text) {
  size_ += static_cast<std::int64_t>(text.size());
  // Measured before the move below empties the text.
  const std::int64_t length = static_cast<std::int64_t>(text.size());
  pieces_.push_back(Piece{std::move(text), -1, length});
}

std::int64_t FormBody::read(char* buffer, std::int64_t room) {
  std::int64_t start = 0;  // of the piece at hand, within the body
  std::int64_t done = 0;
  for (const Piece& piece : pieces_) {
    // With pieces of 100, 50 and 20 bytes and the position at 120, the first is passed over and
    // the second is read from offset 20, for at most 30 bytes.
    const std::int64_t end = start + piece.length;
    if (position_ < end && done < room) {
      const std::int64_t offset = position_ - start;
      const std::int64_t count = std::min(end - position_, room - done);
      if (piece.fd < 0) {
        std::memcpy(buffer + done, piece.text.data() + offset, static_cast<size_t>(count));
      } else {
        ssize_t got;
        // pread takes its own offset and leaves the descriptor's alone, so rewinding needs no
        // seek.
        do got = ::pread(piece.fd, buffer + done, static_cast<size_t>(count), offset);
        while (got < 0 && errno == EINTR);
        // A file that shrank since it was opened would leave the body short
        // of its announced length.
        if (got <= 0) return -1;
        done += got;
        position_ += got;
        // A file read may give less than asked, so it ends the call: going on to the next piece
        // would skip the rest. The next call resumes at the new position.
        return done;
      }
      done += count;
      position_ += count;
    }
    start = end;
  }
  return done;
}

}  // namespace qv::net
