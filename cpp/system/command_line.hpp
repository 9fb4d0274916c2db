#pragma once
// A command line as one text, split into the items of a program's argv.
#include <string>
#include <vector>

namespace qv::system {

// Items are separated by blanks (space, tab, line end). Inside double quotes
// blanks are kept and a backslash escapes only a double quote or a
// backslash; inside single quotes everything is kept as it is; outside
// quotes a backslash keeps the next character as it is. Quotes glue to
// their neighbours ("a"b is the item ab; "" is an empty item). Nothing is
// expanded: no variables, no wildcards, no home folder.
// Raises core::InvalidArgument for a quote that is never closed.
std::vector<std::string> split_command_line(const std::string& line);

}  // namespace qv::system
