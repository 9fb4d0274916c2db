/*
 * Puts a four-byte length before outgoing JSON and cuts whole messages off the front of the
 * collected incoming bytes.
 */
#include "host/native_messages.hpp"

#include <cstring>

namespace qv::host {

std::string frame_message(const std::string& json) {
  const auto size = static_cast<std::uint32_t>(json.size());
  std::string out(4, '\0');
  std::memcpy(out.data(), &size, 4);
  return out + json;
}

std::optional<std::string> MessageReader::next() {
  if (buffer_.size() < 4) return std::nullopt;
  std::uint32_t size = 0;
  std::memcpy(&size, buffer_.data(), 4);
  if (buffer_.size() - 4 < size) return std::nullopt;
  std::string message = buffer_.substr(4, size);
  // Widened first, since a size near 2^32 would wrap when 4 is added.
  buffer_.erase(0, 4 + static_cast<std::size_t>(size));
  return message;
}

}  // namespace qv::host
