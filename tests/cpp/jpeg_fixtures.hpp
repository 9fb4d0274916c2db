#pragma once
// JPEG pictures for tests: encoded small, then given another declared size,
// scans of no data, or scans hidden where a careless reader skips them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/imgcodecs.hpp>
#pragma GCC diagnostic pop

namespace qv::testing {

inline std::string big_endian(std::uint32_t value, int width) {
  std::string out;
  for (int i = width - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// A JPEG of the given size, progressive or in one scan, with a restart
// marker every `restart` units (0: none), declaring another size in its
// frame header where one is given.
inline std::string jpeg_of(int width, int height, bool progressive, std::uint32_t declared_width = 0,
                           std::uint32_t declared_height = 0, int restart = 0) {
  std::vector<uchar> out;
  const cv::Mat picture(height, width, CV_8UC3, cv::Scalar(10, 20, 30));
  EXPECT_TRUE(cv::imencode(".jpg", picture, out,
                           {cv::IMWRITE_JPEG_PROGRESSIVE, progressive ? 1 : 0, cv::IMWRITE_JPEG_RST_INTERVAL, restart}));
  std::string bytes(out.begin(), out.end());
  if (declared_width != 0) {
    const auto frame = bytes.find(progressive ? "\xFF\xC2" : "\xFF\xC0");
    bytes.replace(frame + 5, 4, big_endian(declared_height, 2) + big_endian(declared_width, 2));
  }
  return bytes;
}

// The header of the picture's `index`-th scan (from 0).
inline std::string scan_header(const std::string& bytes, int index) {
  auto at = bytes.find("\xFF\xDA");
  for (int i = 0; i < index; ++i) at = bytes.find("\xFF\xDA", at + 2);
  const std::size_t length = static_cast<unsigned char>(bytes[at + 2]) * 256u + static_cast<unsigned char>(bytes[at + 3]);
  return bytes.substr(at, 2 + length);
}

// The picture with its first scan header repeated before its end: scans of
// no data, each of which sends the decoder over the whole picture again.
inline std::string with_empty_scans(std::string bytes, int scans) {
  const std::string header = scan_header(bytes, 0);
  std::string repeated;
  for (int i = 0; i < scans; ++i) repeated += header;
  return bytes.insert(bytes.size() - 2, repeated);
}

// A progressive picture's first scan and its data, then copies of its
// second scan's header (one component) behind an "FF 02" marker whose two
// bytes after it read as a length that covers them; `restart` units between
// restarts (0: none). With a restart interval, the decoder skips such a
// marker in a scan's data to the next marker, and so reads every copy as a
// scan of its own; without one, the marker ends the decoding.
inline std::string with_hidden_scans(const std::string& bytes, int scans, int restart = 1) {
  const auto first = bytes.find("\xFF\xDA");
  const auto second = bytes.find("\xFF\xDA", first + 2);
  const std::string header = scan_header(bytes, 1);
  // The second scan's tables go before the first.
  const auto tables = bytes.find("\xFF\xC4", first);
  std::string out = bytes.substr(0, first) + bytes.substr(tables, second - tables);
  if (restart != 0) out += std::string("\xFF\xDD\x00\x04", 4) + big_endian(restart, 2);
  out += bytes.substr(first, tables - first);
  for (int left = scans; left > 0;) {
    const int group = std::min(left, 6000);
    std::string hidden;
    for (int i = 0; i < group; ++i) hidden += header;
    out += std::string("\xFF\x02", 2) + big_endian(static_cast<std::uint32_t>(2 + hidden.size()), 2) + hidden;
    left -= group;
  }
  return out + "\xFF\xD9";
}

}  // namespace qv::testing
