#pragma once
// Copying and moving files and folder trees.
#include <functional>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/interrupt.hpp"

namespace qv::files {

// One entry that a tree copy or move could not handle.
struct CopyFailure {
  std::string source;
  std::string target;
  std::string reason;
};

// A tree copy that went through but failed for some entries.
class TreeCopyError : public core::Error {
 public:
  explicit TreeCopyError(std::vector<CopyFailure> failures);
  const std::vector<CopyFailure>& failures() const { return failures_; }

 private:
  std::vector<CopyFailure> failures_;
};

// Copies the content and permission bits of the file `source` (links
// followed) to `target`, or into `target` under its own name when `target`
// is a folder; `with_times` carries its access and modification times too.
// The copy is written beside the target and renamed over it. A file copied
// onto itself is an error.
void copy_file(const std::string& source, const std::string& target, bool with_times);

// What a caller of copy_tree and move_into may decide in their place.
struct TreeCopyHooks {
  // Given a source folder and the names of its entries, the names to leave
  // alone: neither copied nor deleted, so their folder stays after a move.
  std::function<std::vector<std::string>(const std::string& folder, const std::vector<std::string>& names)>
      ignore;
  // Copies the file `source` to the path `target` it is to have, in place of
  // copy_file(source, target, true). A core::Error it throws is a failure of
  // that entry; anything else leaves the copy at once.
  std::function<void(const std::string& source, const std::string& target)> copy;
};

// Merges the entries of the folder `source` into `target` (made when
// missing), folder by folder: files of a name already in `target` are
// replaced only with `overwrite`; files carry their times. A copy follows
// links to folders but never loops: a folder met again below itself is a
// failure. A move (`move`) takes each link as a link, deletes each file
// once it is copied, and removes each source folder it has emptied. Onto a
// target folder that existed only the times are carried; the permission
// bits as well onto one the copy made. Failures of single entries do not
// stop the others: they are collected and thrown as TreeCopyError at the end.
void copy_tree(const std::string& source, const std::string& target, bool overwrite, bool move,
               const core::InterruptCheck& check = {}, const TreeCopyHooks& hooks = {});

// Moves `source` to `target`, or into `target` under its own name when
// `target` is a folder: one rename when nothing of that name is there and
// both lie on one file system; otherwise a link is moved as a link, a file
// is copied with its times and deleted, and a folder is merged by
// copy_tree(..., move = true). A folder is never moved into itself.
// Returns the path the source has now, or "" when `source` and `target`
// are one folder and nothing moved.
std::string move_into(const std::string& source, const std::string& target, bool overwrite,
                      const core::InterruptCheck& check = {}, const TreeCopyHooks& hooks = {});

// Whether a name present in both lists stands for a file in one folder and
// for something else in the other.
bool names_clash(const std::string& source, const std::string& target,
                 const std::vector<std::string>& source_names,
                 const std::vector<std::string>& target_names);

}  // namespace qv::files
