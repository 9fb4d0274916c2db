// JPEG scans as the decoder reads them, checked against the JPEG library
// itself: it reads every scan's data (into its coefficients) and counts the
// scans it starts.
#include "core/jpeg_scans.hpp"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>  // jpeglib.h uses FILE without including it
#include <string>

#include <jpeglib.h>

#include "jpeg_fixtures.hpp"

namespace qv::core {
namespace {

using qv::testing::big_endian;
using qv::testing::jpeg_of;
using qv::testing::scan_header;
using qv::testing::with_empty_scans;
using qv::testing::with_hidden_scans;

struct LibraryErrors {
  jpeg_error_mgr manager{};
  std::jmp_buf escape{};
};

[[noreturn]] void jump_back(j_common_ptr info) { std::longjmp(reinterpret_cast<LibraryErrors*>(info->err)->escape, 1); }

void keep_quiet(j_common_ptr, int) {}

// The scans the library starts, reading the whole picture as a decoder that
// keeps every scan does, up to the end of the image or its first error.
int library_scans(const std::string& bytes) {
  jpeg_decompress_struct info{};
  LibraryErrors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jump_back;
  errors.manager.emit_message = keep_quiet;
  jpeg_create_decompress(&info);
  if (setjmp(errors.escape) == 0) {
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&info, TRUE);
    info.buffered_image = TRUE;
    jpeg_start_decompress(&info);
    while (jpeg_consume_input(&info) != JPEG_REACHED_EOI) {
    }
  }
  const int scans = info.input_scan_number;
  jpeg_destroy_decompress(&info);
  return scans;
}

// The first scan header put in an application segment, and after the end
// of the image: neither is read as a scan.
std::string with_scans_out_of_reach(std::string bytes) {
  const std::string header = scan_header(bytes, 0);
  const std::string segment = "\xFF\xE5" + big_endian(static_cast<std::uint32_t>(2 + header.size()), 2) + header;
  return bytes.insert(2, segment) + header + header;
}

TEST(JpegScans, CountedAsTheLibraryReadsThem) {
  const std::string progressive = jpeg_of(64, 48, true);
  const struct {
    const char* name;
    std::string bytes;
    std::uint64_t scans;
  } cases[] = {
      {"progressive", progressive, 10},
      {"progressive with restarts", jpeg_of(64, 48, true, 0, 0, 1), 10},
      {"one scan", jpeg_of(64, 48, false), 1},
      // The second scan header ends the decoding of a picture of one.
      {"one scan and 20 empty ones", with_empty_scans(jpeg_of(64, 48, false), 20), 2},
      {"progressive and 20 empty scans", with_empty_scans(progressive, 20), 30},
      {"scan headers in a segment and after the end", with_scans_out_of_reach(progressive), 10},
      {"40 scans hidden behind a marker, restarts every unit", with_hidden_scans(progressive, 40), 41},
      {"40 scans hidden behind a marker, restarts every 5 units", with_hidden_scans(progressive, 40, 5), 41},
      // Without restarts the marker reaches the top level, where the
      // library refuses it.
      {"40 scans behind a marker, no restarts", with_hidden_scans(progressive, 40, 0), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(library_scans(c.bytes), static_cast<int>(c.scans));
    const JpegHeader frame = read_jpeg_header(c.bytes);
    const JpegScanWork work = jpeg_scan_work(c.bytes, frame, UINT64_MAX);
    EXPECT_EQ(work.scans, c.scans);
    EXPECT_GE(work.blocks, c.scans);
  }
}

TEST(JpegScans, BlocksFollowTheComponentsOfEachScan) {
  // 64 x 48 in 4:2:0: 48 luma blocks and 12 of each chroma component.
  const std::string picture = jpeg_of(64, 48, true);
  const JpegHeader frame = read_jpeg_header(picture);
  EXPECT_EQ(jpeg_picture_blocks(frame), 72u);
  // Every scan of the first (all components) goes over all 72; one of the
  // second (luma alone) over its 48.
  const std::uint64_t once = jpeg_scan_work(picture, frame, UINT64_MAX).blocks;
  EXPECT_EQ(jpeg_scan_work(with_empty_scans(picture, 3), frame, UINT64_MAX).blocks, once + 3 * 72);
  EXPECT_EQ(jpeg_scan_work(with_hidden_scans(picture, 3), frame, UINT64_MAX).blocks, 72 + 3 * 48u);
  // The walk stops once past its limit.
  const JpegScanWork stopped = jpeg_scan_work(with_empty_scans(picture, 5000), frame, 100 * 72);
  EXPECT_GT(stopped.blocks, 100u * 72);
  EXPECT_LT(stopped.scans, 200u);
}

}  // namespace
}  // namespace qv::core
