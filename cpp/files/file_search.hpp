#pragma once
// Finding files and folders by a name pattern (see wildcard.hpp).
#include <string>
#include <vector>

#include "core/interrupt.hpp"

namespace qv::files {

// Every file and folder in the tree of `top` whose name matches `pattern`:
// folder by folder, top-down, each folder's files before its sub-folders,
// each as the folder's path joined with the name. Links to folders match
// but are not entered; folders that cannot be listed are skipped.
std::vector<std::string> search_tree(const std::string& top, const std::string& pattern,
                                     const core::InterruptCheck& check = {});

// The expansion of a pattern path one level at a time: wildcards in any part
// of it, names beginning with "." only for a part that begins with "." too;
// a path without wildcards yields itself when the entry exists (a broken
// link too), a path ending in "/" when it names a folder.
std::vector<std::string> expand_pattern(const std::string& pattern);

}  // namespace qv::files
