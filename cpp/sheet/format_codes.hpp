#pragma once
// Number-format codes as scripts write them for the other spreadsheet
// applications, in the office's own form: the Chinese keyword "G/通用格式"
// is General, and letters outside ASCII (时, 分, 秒, 年 ...), which those
// applications show as they stand, are quoted so that the office does too.
#include <string>

namespace qv::sheet {

std::string office_format_code(const std::string& code);

}  // namespace qv::sheet
