/*
 * Translates between system paths and file URLs, and picks the office's filter names from a file's
 * extension. The extension alone decides, in either case; the file is never opened. An unknown
 * extension falls back to "calc8" when saving, but gives no filter when opening.
 */
#include "sheet/file_urls.hpp"

#include <osl/file.hxx>

#include <filesystem>

#include "core/ascii_case.hpp"
#include "core/errors.hpp"
#include "sheet/uno_text.hpp"

namespace qv::sheet {
namespace {

// The last extension with its dot: "a.b.CSV" gives ".csv", while a file named just ".csv" has
// none.
std::string lower_extension(const std::string& path) {
  return core::ascii_lower(std::filesystem::path(path).extension().string());
}

}  // namespace

std::string path_to_url(const std::string& path) {
  // A relative path counts from the current directory. ".." is folded in the text alone, without
  // following links: "/a/link/../b.ods" becomes "/a/b.ods".
  std::string absolute = std::filesystem::absolute(std::filesystem::path(path)).lexically_normal().string();
  rtl::OUString url;
  if (osl::FileBase::getFileURLFromSystemPath(to_ou(absolute), url) != osl::FileBase::E_None)
    throw core::InvalidArgument("not a usable file path: " + path);
  return from_ou(url);
}

std::string url_to_path(const std::string& url) {
  rtl::OUString path;
  // Empty text stands for "no local path", both for other schemes and for a file URL that cannot
  // be converted.
  if (url.rfind("file:", 0) != 0) return {};
  if (osl::FileBase::getSystemPathFromFileURL(to_ou(url), path) != osl::FileBase::E_None) return {};
  return from_ou(path);
}

std::string save_filter_for(const std::string& path) {
  std::string ext = lower_extension(path);
  if (ext == ".xlsx" || ext == ".xlsm") return "Calc MS Excel 2007 XML";
  if (ext == ".xls") return "MS Excel 97";
  if (ext == ".csv") return kTextFilter;
  return "calc8";
}

std::string open_filter_for(const std::string& path) {
  std::string ext = lower_extension(path);
  if (ext == ".ods") return "calc8";
  // Shares the save table, so a file is reopened with the filter that wrote it.
  if (ext == ".xlsx" || ext == ".xlsm" || ext == ".xls" || ext == ".csv") return save_filter_for(path);
  return {};
}

std::string format_name_for(const std::string& path) {
  std::string ext = lower_extension(path);
  if (ext == ".xlsx") return "an Office Open XML workbook (.xlsx)";
  if (ext == ".xlsm") return "an Office Open XML workbook with macros (.xlsm)";
  if (ext == ".xls") return "a workbook in the binary 97-2003 format (.xls)";
  if (ext == ".ods") return "an OpenDocument spreadsheet (.ods)";
  if (ext == ".csv") return "comma-separated text (.csv)";
  return "a spreadsheet";
}

std::string csv_filter_for(const std::string& path) {
  return lower_extension(path) == ".csv" ? kTextFilter : std::string();
}

// The separator and the text delimiter are character codes: 44 is a comma, 34 a double quote.
std::string csv_filter_options() { return "44,34,76,1"; }

// Differs from the CSV options only in the separator, 9 for a tab.
std::string tsv_filter_options() { return "9,34,76,1"; }

}  // namespace qv::sheet
