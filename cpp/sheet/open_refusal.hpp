#pragma once
// Files that did not open as workbooks: whether a file is text that the
// office may read as a table, and a refusal that tells a script's author
// what is wrong with the file (damaged, or no spreadsheet at all) and which
// format its extension promised.
#include <string>

#include "core/errors.hpp"

namespace qv::sheet {

// Whether a file holds text rather than binary bytes (which the office's
// text filter turns into a table of garbage).
bool is_text_file(const std::string& path);
// The error for a file that no filter opened as a workbook.
core::Error open_refusal(const std::string& path, bool password_given);

}  // namespace qv::sheet
