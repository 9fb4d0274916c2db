#include "core/jpeg_header.hpp"

#include <csetjmp>
#include <cstdio>  // jpeglib.h uses FILE without including it
#include <string>

#include <jpeglib.h>

#include "core/errors.hpp"

namespace qv::core {
namespace {

// The library reports a fatal error by calling error_exit, which must not
// return: it jumps back to the reader with the library's message.
struct JpegErrors {
  jpeg_error_mgr manager{};
  std::jmp_buf escape{};
  char message[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void jump_back(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  info->err->format_message(info, errors->message);
  std::longjmp(errors->escape, 1);
}

// Warnings (bytes skipped between markers) would go to stderr.
void keep_quiet(j_common_ptr) {}

std::uint64_t rounded_up(std::uint64_t value, std::uint64_t step) { return (value + step - 1) / step * step; }

// The coefficient arrays the decoder realises for a picture of several
// scans: each component's blocks, padded to whole units of its sampling.
std::uint64_t coefficient_bytes(const jpeg_decompress_struct& info) {
  if (!jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&info))) return 0;
  std::uint64_t bytes = 0;
  for (int i = 0; i < info.num_components; ++i) {
    const jpeg_component_info& c = info.comp_info[i];
    bytes += rounded_up(c.width_in_blocks, static_cast<std::uint64_t>(c.h_samp_factor)) *
             rounded_up(c.height_in_blocks, static_cast<std::uint64_t>(c.v_samp_factor)) * DCTSIZE2 *
             sizeof(JCOEF);
  }
  return bytes;
}

// Nothing here has a destructor that longjmp would skip: the list of
// components is filled after the last call that may jump.
bool read_header(const unsigned char* data, unsigned long size, JpegErrors& errors, JpegHeader& header) {
  jpeg_decompress_struct info{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jump_back;
  errors.manager.output_message = keep_quiet;
  if (setjmp(errors.escape) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, size);
  jpeg_read_header(&info, TRUE);
  header.width = info.image_width;
  header.height = info.image_height;
  header.components = info.num_components;
  header.multiple_scans = jpeg_has_multiple_scans(&info) != 0;
  header.coefficient_bytes = coefficient_bytes(info);
  header.max_h_sampling = info.max_h_samp_factor;
  header.max_v_sampling = info.max_v_samp_factor;
  for (int i = 0; i < info.num_components; ++i) {
    const jpeg_component_info& c = info.comp_info[i];
    header.parts.push_back({c.component_id, c.h_samp_factor, c.v_samp_factor, c.width_in_blocks, c.height_in_blocks});
  }
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

JpegHeader read_jpeg_header(std::string_view bytes) {
  JpegErrors errors;
  JpegHeader header;
  if (!read_header(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()),
                   errors, header))
    throw InvalidArgument(std::string("the JPEG picture's header cannot be read: ") + errors.message);
  return header;
}

}  // namespace qv::core
