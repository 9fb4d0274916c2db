#include "sheet/office_settings.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <string_view>

#include "core/errors.hpp"

namespace qv::sheet {
namespace {

// Without them the office takes its locale from LANG and LC_ALL: under
// de_DE "0.25" in a formula is no number, 1234.5 shows as "1234,50" and a
// format code is stored as "0,00". The user's LC_CTYPE still names the
// character set of file names.
constexpr std::string_view kSettings =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
    "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
    "<item oor:path=\"/org.openoffice.Setup/L10N\"><prop oor:name=\"ooSetupSystemLocale\" oor:op=\"fuse\">"
    "<value>en-US</value></prop></item>\n"
    "<item oor:path=\"/org.openoffice.Office.Linguistic/General\"><prop oor:name=\"UILocale\" oor:op=\"fuse\">"
    "<value>en-US</value></prop></item>\n"
    "</oor:items>\n";

}  // namespace

void write_office_settings(const std::string& profile) {
  const std::string folder = profile + "/user";
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    throw core::SystemError(errno, "cannot make the office profile folder");
  std::ofstream out(folder + "/registrymodifications.xcu", std::ios::binary | std::ios::trunc);
  out.write(kSettings.data(), static_cast<std::streamsize>(kSettings.size()));
  out.close();
  if (!out) throw core::SystemError(EIO, "cannot write the office settings");
}

}  // namespace qv::sheet
