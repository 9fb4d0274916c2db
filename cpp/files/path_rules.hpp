#pragma once
// The host's path rules as plain text operations: "/" is the only separator,
// a backslash is an ordinary character, names are compared as they are.
// Nothing here looks at the disk except current_folder().
#include <string>
#include <utility>
#include <vector>

namespace qv::files {

// The text after the last "/" (empty for a path that ends with one).
std::string base_name(const std::string& path);

// A name without the part from its last "." on; the whole name when it has
// no ".". ".profile" gives the empty text.
std::string strip_last_extension(const std::string& name);

// The extension of the last component, dot included, when a character other
// than "." stands before that dot ("a.tar.gz" gives ".gz", ".profile" "").
std::string extension(const std::string& path);

// (head, tail) split at the last "/": the head loses its trailing slashes
// unless it is nothing but slashes (the root keeps its own).
std::pair<std::string, std::string> split(const std::string& path);

// `name` below `folder`; an absolute `name` stands alone, and no "/" is
// added after a folder that already ends with one or is empty.
std::string join(const std::string& folder, const std::string& name);

// Lexical clean-up: repeated "/" and "." parts go, ".." takes away the part
// before it, a leading "//" (exactly two) is kept, "" becomes ".".
std::string normalize(const std::string& path);

// The process's current folder, normalised; core::SystemError when it has
// none (removed meanwhile).
std::string current_folder();

// `path` against the current folder when relative, normalised.
std::string absolute(const std::string& path);

// Every part joined in order, then normalised.
std::string merge(const std::vector<std::string>& parts);

// The name of a path for moving it somewhere: trailing slashes ignored.
std::string last_name(const std::string& path);

}  // namespace qv::files
