#pragma once
// Workbook paths as the office wants them: file URLs, and the filter that
// keeps each file in its own format (.xlsx, .xls, .ods, .csv).
#include <string>

namespace qv::sheet {

// The office's filter for tables as text, written and read.
inline constexpr const char* kTextFilter = "Text - txt - csv (StarCalc)";

// An absolute file URL for a path (relative paths start at the current folder).
std::string path_to_url(const std::string& path);
// The system path of a file URL; empty for anything else.
std::string url_to_path(const std::string& url);
// The office's export filter for a path, chosen by its extension (any case).
std::string save_filter_for(const std::string& path);
// The office's import filter for the format that a path's extension names
// (.xlsx, .xlsm, .xls, .ods, .csv); empty for any other extension.
std::string open_filter_for(const std::string& path);
// The format that a path's extension names, in words for an error text.
std::string format_name_for(const std::string& path);
// The text filter for a .csv path, empty for other paths.
std::string csv_filter_for(const std::string& path);
// Comma-separated, double-quoted, UTF-8.
std::string csv_filter_options();
// Tab-separated, double-quoted, UTF-8: the text that report systems save
// under a workbook's name.
std::string tsv_filter_options();

}  // namespace qv::sheet
