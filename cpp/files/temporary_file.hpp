#pragma once
// A new file beside a target, renamed over it once complete: the target is
// either untouched or whole, never half written.
#include <string>

#include "core/unique_fd.hpp"

namespace qv::files {

class TemporaryFile {
 public:
  // Creates a fresh hidden file in the folder of `target` with `mode` (less
  // the umask); core::SystemError when that folder takes no new file.
  TemporaryFile(const std::string& target, unsigned mode = 0666);
  ~TemporaryFile();  // removes the file unless it was committed
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int fd() const { return fd_.get(); }
  const std::string& path() const { return path_; }

  // Writes all of `data`; core::SystemError (naming the target) on failure.
  void write(const char* data, std::size_t size);

  // Flushes and closes, then renames over `target_`: replacing what is there,
  // or, with `replace` false, failing when something is. `sync` flushes to
  // the disk first, for a target whose old content is at stake.
  void commit(bool replace = true, bool sync = true);

 private:
  std::string target_;
  std::string path_;
  core::UniqueFd fd_;
  bool committed_ = false;
};

// Follows a chain of links from `path` to the entry they end at (which need
// not exist), so that a write replaces the file a link points at and not
// the link. core::SystemError (ELOOP) for a chain that does not end.
std::string resolve_links(const std::string& path);

}  // namespace qv::files
