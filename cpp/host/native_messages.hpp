#pragma once
// The browser's native-messaging framing: each message is a 32-bit length in
// native (little-endian) byte order followed by that many bytes of UTF-8 JSON.
#include <cstdint>
#include <optional>
#include <string>

namespace qv::host {

std::string frame_message(const std::string& json);

// Collects bytes as they arrive and hands out whole messages.
class MessageReader {
 public:
  void feed(const char* data, std::size_t size) { buffer_.append(data, size); }
  std::optional<std::string> next();

 private:
  std::string buffer_;
};

}  // namespace qv::host
