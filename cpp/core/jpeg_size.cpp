#include "core/jpeg_size.hpp"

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

// Only plain data lives across the jump: nothing here has a destructor that
// longjmp would skip.
bool read_header(const unsigned char* data, unsigned long size, JpegErrors& errors, JDIMENSION& width,
                 JDIMENSION& height) {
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
  width = info.image_width;
  height = info.image_height;
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> jpeg_size(std::string_view bytes) {
  JpegErrors errors;
  JDIMENSION width = 0, height = 0;
  if (!read_header(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()),
                   errors, width, height))
    throw InvalidArgument(std::string("the JPEG picture's header cannot be read: ") + errors.message);
  return {width, height};
}

}  // namespace qv::core
