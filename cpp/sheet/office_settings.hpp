#pragma once
// The settings a new office profile starts with.
#include <string>

namespace qv::sheet {

// Writes the settings into the profile folder `profile` before the office
// first starts there: the office's locale and language are English (United
// States) whatever the process's locale, so that numbers, dates, number-format
// codes, text files and the names of new sheets read and show the same under
// every locale. core::SystemError when the file cannot be written.
void write_office_settings(const std::string& profile);

}  // namespace qv::sheet
