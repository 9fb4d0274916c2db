#pragma once
// Finding files and folders by a name pattern (see wildcard.hpp).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/interrupt.hpp"

namespace qv::files {

// Many paths in one buffer: a search over a large tree finds hundreds of
// thousands, and one allocation per path would cost more than the walk.
class PathList {
 public:
  void add(std::string_view folder, std::string_view name);  // joined as join() does
  std::size_t size() const { return spans_.size(); }
  std::string_view operator[](std::size_t i) const {
    const Span& s = spans_[i];
    return std::string_view(chunks_[s.chunk]).substr(s.offset, s.size);
  }
  std::vector<std::string> to_vector() const;
  void append(const PathList& other);

 private:
  // Text goes into chunks that are never grown once made: growing one buffer
  // would copy it again and again and touch fresh memory each time.
  struct Span {
    std::size_t chunk, offset, size;
  };
  std::vector<std::string> chunks_;
  std::vector<Span> spans_;
};

// Every file and folder in the tree of `top` whose name matches `pattern`:
// folder by folder, top-down, each folder's files before its sub-folders,
// each as the folder's path joined with the name. Links to folders match
// but are not entered; folders that cannot be listed are skipped.
PathList search_tree(const std::string& top, const std::string& pattern,
                     const core::InterruptCheck& check = {});

// The expansion of a pattern path one level at a time: wildcards in any part
// of it, names beginning with "." only for a part that begins with "." too;
// a path without wildcards yields itself when the entry exists (a broken
// link too), a path ending in "/" when it names a folder.
std::vector<std::string> expand_pattern(const std::string& pattern);

}  // namespace qv::files
