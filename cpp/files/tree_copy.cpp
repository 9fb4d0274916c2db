/*
 * Copies and moves files, links and folder trees. A single file goes through a temporary file
 * beside its target, which gets the source's permission bits and is then renamed into place. A
 * tree is walked recursively: each folder lists its entries, handles them one by one and collects
 * their failures, which travel upwards as one TreeCopyError. A move first tries a plain rename;
 * failing that, it copies, flushes the copy to the disk and only then deletes the source.
 */
#include "files/tree_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <unordered_set>
#include <utility>

#include "core/unique_fd.hpp"
#include "files/fault_hook.hpp"
#include "files/file_ops.hpp"
#include "files/os_error.hpp"
#include "files/path_facts.hpp"
#include "files/path_rules.hpp"
#include "files/rename_no_replace.hpp"
#include "files/size_limit_signal.hpp"
#include "files/stream_copy.hpp"
#include "files/temporary_file.hpp"
#include "files/tree_walk.hpp"

namespace qv::files {
namespace {

using Identity = std::pair<dev_t, ino_t>;

// Device and inode together tell whether two paths lead to one entry, however they are spelled or
// linked. On false, `id` is left as it was.
bool identity_of(const std::string& path, Identity& id, bool follow = true) {
  struct stat st{};
  if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return false;
  id = {st.st_dev, st.st_ino};
  return true;
}

void copy_data(int from, int to, const std::string& source, const std::string& target) {
  // The target is a newly created temporary file, so it counts as blank and holes of the source
  // may stay holes.
  const CopyResult r = copy_span(from, 0, to, 0, -1, true);
  if (r.err) throw os_error(r.err, r.reading ? source : target);
}

// Flushes the entry at `path` (a file, a folder) to the disk.
void flush_entry(const std::string& path, int kind_flag) {
  if (int err = injected_failure(FileOp::sync, path)) throw os_error(err, path);
  core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | kind_flag));
  // A copy its owner may only write is flushed through a writing handle.
  if (!fd && errno == EACCES && kind_flag == 0) fd.reset(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
  if (!fd) throw os_error(errno, path);
  if (::fsync(fd.get()) != 0) throw os_error(errno, path);
}

void flush_folder_of(const std::string& path) {
  // A path without a folder part lies in the current folder, hence ".". Flushing the folder makes
  // the entry's name last, which flushing the file alone need not do.
  const std::string folder = split(path).first;
  flush_entry(folder.empty() ? "." : folder, O_DIRECTORY);
}

// A move that copies deletes the source only once the copy, and its name in
// its folder, are on the disk: a crash in between leaves both, never neither.
void flush_copy(const std::string& path) {
  flush_entry(path, 0);
  flush_folder_of(path);
}

// A link made anew at `target` (replacing a file or link there) with the
// same text as `source`; for a move across file systems.
void recreate_link(const std::string& source, const std::string& target) {
  struct stat st{};
  if (::lstat(source.c_str(), &st) != 0) throw os_error(errno, source);
  std::string text(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
  const ssize_t n = ::readlink(source.c_str(), text.data(), text.size());
  if (n < 0) throw os_error(errno, source);
  text.resize(static_cast<std::size_t>(n));
  std::string temp;
  {
    // The placeholder is removed when this block ends, since symlink refuses a name that exists.
    // If something takes the name in between, symlink fails and nothing is overwritten.
    TemporaryFile placeholder(target);  // reserves a fresh name beside the target
    temp = placeholder.path();
  }
  if (::symlink(text.c_str(), temp.c_str()) != 0) throw os_error(errno, target);
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    // The unlink may change errno, so the rename's error is kept first.
    const int err = errno;
    ::unlink(temp.c_str());
    throw os_error(err, target);
  }
}

// Moves the link `source` itself to `target`. An entry already at `target`
// is replaced with `overwrite` (a folder never is) and left alone without.
void move_link(const std::string& source, const std::string& target, bool overwrite) {
  struct stat st{};
  // With lstat, a link at the target counts as present even when it points nowhere.
  if (::lstat(target.c_str(), &st) != 0) {
    try {
      rename_no_replace(source, target);
      return;
    } catch (const core::SystemError& e) {
      // Only a target on another file system is handled by making the link anew; other errors,
      // such as an entry that appeared since the lstat, go to the caller.
      if (e.code() != EXDEV) throw;
    }
  } else {
    if (!overwrite) return;
    if (S_ISDIR(st.st_mode))
      throw core::SystemError(EISDIR, "cannot put the link '" + source + "' in place of the folder '" + target + "'");
    if (int err = injected_failure(FileOp::rename, source)) throw os_error(err, source, target);
    if (::rename(source.c_str(), target.c_str()) == 0) return;
    if (errno != EXDEV) throw os_error(errno, source, target);
  }
  recreate_link(source, target);
  // The new link's name reaches the disk before the old link is deleted, so a crash cannot lose
  // both.
  flush_folder_of(target);
  delete_file(source);
}

// Gives the folder `target` the times of `source`, and its permission bits only when the copy made
// it, so a folder that was there before keeps its own.
void set_folder_metadata(const std::string& source, const std::string& target, bool made) {
  struct stat st{};
  if (::stat(source.c_str(), &st) != 0) throw os_error(errno, source);
  const timespec times[2] = {st.st_atim, st.st_mtim};
  if (::utimensat(AT_FDCWD, target.c_str(), times, 0) != 0) throw os_error(errno, target);
  if (made && ::chmod(target.c_str(), st.st_mode & 07777) != 0) throw os_error(errno, target);
}

void copy_one_file(const std::string& from, const std::string& to, const TreeCopyHooks& hooks) {
  if (hooks.copy)
    hooks.copy(from, to);
  else
    copy_file(from, to, true);
}

// Asks the ignore hook once per folder, with all its names together, and keeps the answer as a set
// for quick lookup in the entry loop.
std::unordered_set<std::string> names_to_skip(const std::string& source, const std::vector<WalkEntry>& entries,
                                              const TreeCopyHooks& hooks) {
  if (!hooks.ignore) return {};
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (const auto& entry : entries) names.push_back(entry.name);
  const std::vector<std::string> skipped = hooks.ignore(source, names);
  return {skipped.begin(), skipped.end()};
}

// Handles one folder and calls itself for those below. `ancestors` is the stack of folder
// identities from the top of the tree down to `source`, and each call must leave it as it found
// it.
void copy_tree_below(const std::string& source, const std::string& target, bool overwrite,
                     bool move, std::vector<Identity>& ancestors,
                     const core::InterruptCheck& check, const TreeCopyHooks& hooks) {
  const std::vector<WalkEntry> entries = list_entries(source);
  const std::unordered_set<std::string> skip = names_to_skip(source, entries, hooks);
  bool made = false;
  if (kind_of(target) == Kind::missing) {
    create_folders(target);
    made = true;
    if (move) flush_folder_of(target);
  }
  std::vector<CopyFailure> failures;
  for (const auto& entry : entries) {
    if (check) check();
    if (skip.count(entry.name)) continue;
    const std::string from = join(source, entry.name);
    const std::string to = join(target, entry.name);
    try {
      if (move && entry.is_link) {
        move_link(from, to, overwrite);
      } else if (entry.is_folder) {
        Identity id;
        if (!identity_of(from, id)) throw os_error(errno, from);
        bool loop = false;
        // Only folders above this one are compared, so a folder reached twice side by side is
        // copied twice. With a/b/up linking to a, the stack holds a and a/b, `up` has the identity
        // of a, and the entry is recorded as a failure.
        for (const auto& a : ancestors) loop = loop || a == id;
        if (loop) {
          failures.push_back({from, to, "folder loop: '" + from + "' leads back to a folder above it"});
          continue;
        }
        ancestors.push_back(id);
        try {
          copy_tree_below(from, to, overwrite, move, ancestors, check, hooks);
        } catch (...) {
          // The entry loop goes on after a failed subfolder, so its identity must leave the stack
          // here too; otherwise a later sibling leading to the same folder would pass for a loop.
          ancestors.pop_back();
          throw;
        }
        // An existing target without `overwrite` matches no branch: the entry is neither copied
        // nor, in a move, deleted.
        ancestors.pop_back();
      } else if (kind_of(to) == Kind::missing || overwrite) {
        copy_one_file(from, to, hooks);
        if (move) {
          flush_copy(to);
          delete_file(from);
        }
      }
    } catch (const TreeCopyError& e) {
      // This handler must stand before the one for core::Error, its base class: it takes over the
      // failures of a subfolder one by one instead of folding them into a single message.
      failures.insert(failures.end(), e.failures().begin(), e.failures().end());
    } catch (const core::Interrupted&) {
      // An interrupt ends the whole copy at every level rather than counting as one entry's
      // failure.
      throw;
    } catch (const core::Error& e) {
      failures.push_back({from, to, e.what()});
    }
  }
  try {
    // Comes after the entries, because adding them changes the target folder's modification time,
    // and permission bits without write access would have kept them out.
    set_folder_metadata(source, target, made);
  } catch (const core::Error& e) {
    failures.push_back({source, target, e.what()});
  }
  if (!failures.empty()) throw TreeCopyError(std::move(failures));
  // Reached only without failures. Entries that were ignored or not overwritten are still in the
  // source, and then the folder stays.
  if (move && list_entries(source).empty()) delete_tree(source);
}

// Whether the folder `target` is `source` or lies somewhere below it.
bool inside(const std::string& source, const std::string& target) {
  Identity src;
  if (!identity_of(source, src)) return false;
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(target.c_str(), nullptr), &std::free);
  if (!real) return false;
  // The resolved path contains no links, so cutting off its last name gives the real parent. The
  // loop climbs this way to the root: for /x/a/b it compares /x/a/b, /x/a, /x and then / with the
  // source.
  std::string path = real.get();
  for (;;) {
    Identity id;
    if (identity_of(path, id) && id == src) return true;
    if (path == "/" || path.empty()) return false;
    path = split(path).first;
  }
}

}  // namespace

// The base class is initialized before `failures_`, so the message is built before the vector is
// moved from.
TreeCopyError::TreeCopyError(std::vector<CopyFailure> failures)
    : core::Error(failures.empty() ? std::string("copy failed")
                                   : std::to_string(failures.size()) + " entries failed, first " +
                                         failures.front().source + ": " + failures.front().reason),
      failures_(std::move(failures)) {}

void copy_file(const std::string& source, const std::string& target_path, bool with_times) {
  require_no_nul(source);
  require_no_nul(target_path);
  if (int err = injected_failure(FileOp::read, source)) throw os_error(err, source);
  core::UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) throw os_error(errno, source);
  struct stat src{};
  if (::fstat(in.get(), &src) != 0) throw os_error(errno, source);
  // Opening a folder for reading succeeds, so it has to be refused here.
  if (S_ISDIR(src.st_mode)) throw os_error(EISDIR, source);
  std::string target = target_path;
  if (kind_of(target) == Kind::folder) target = join(target, base_name(source));
  struct stat dst{};
  // Must be lstat, so that a link at the target counts as something being replaced; the stat below
  // then fills `dst` anew with what the link leads to.
  const bool replacing = ::lstat(target.c_str(), &dst) == 0;
  if (::stat(target.c_str(), &dst) == 0 && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino)
    throw core::Error("'" + source + "' and '" + target + "' are the same file");
  FileSizeSignalHeld size_limit;
  // Until the content is complete only the owner may open the copy; the source's bits follow
  // through fchmod, which the umask does not reduce.
  TemporaryFile out(target, 0600);
  copy_data(in.get(), out.fd(), source, target);
  if (::fchmod(out.fd(), src.st_mode & 07777) != 0) throw os_error(errno, target);
  if (with_times) {
    // Set after the data, since writing would change the modification time again.
    const timespec times[2] = {src.st_atim, src.st_mtim};
    if (::futimens(out.fd(), times) != 0) throw os_error(errno, target);
  }
  // The flush to the disk is spent only where an existing entry is about to be replaced.
  out.commit(true, replacing);
}

void copy_tree(const std::string& source, const std::string& target, bool overwrite, bool move,
               const core::InterruptCheck& check, const TreeCopyHooks& hooks) {
  require_no_nul(source);
  require_no_nul(target);
  std::vector<Identity> ancestors;
  Identity top;
  // The top folder goes on the stack as well, so that a link further down leading back to it is
  // found.
  if (identity_of(source, top)) ancestors.push_back(top);
  copy_tree_below(source, target, overwrite, move, ancestors, check, hooks);
}

std::string move_into(const std::string& source, const std::string& target_path, bool overwrite,
                      const core::InterruptCheck& check, const TreeCopyHooks& hooks) {
  require_no_nul(source);
  require_no_nul(target_path);
  std::string target = target_path;
  if (kind_of(target_path) == Kind::folder) {
    Identity a, b;
    if (identity_of(source, a) && identity_of(target_path, b) && a == b) return {};
    target = join(target_path, last_name(source));
  }
  try {
    // This rename fails when the name is taken, so an existing target is never replaced unnoticed
    // and falls to the cases below.
    rename_no_replace(source, target);
    return target;
  } catch (const core::SystemError&) {
    // Another file system, or something of that name is there already.
  }
  // Links are tested first, so that a link to a folder moves as a link and the folder's content
  // stays where it is.
  if (is_link(source)) {
    move_link(source, target, true);
  } else if (kind_of(source) == Kind::folder) {
    if (inside(source, target_path))
      throw core::Error("Cannot move a directory '" + source + "' into itself '" + target_path + "'.");
    copy_tree(source, target, overwrite, true, check, hooks);
  } else {
    copy_one_file(source, target, hooks);
    // The copy and its name must be on the disk before the source is deleted.
    flush_copy(target);
    delete_file(source);
  }
  return target;
}

bool names_clash(const std::string& source, const std::string& target,
                 const std::vector<std::string>& source_names,
                 const std::vector<std::string>& target_names) {
  const std::unordered_set<std::string> there(target_names.begin(), target_names.end());
  for (const auto& name : source_names) {
    if (!there.count(name)) continue;
    // Only file against non-file counts: a file `x` facing a folder `x` is a clash, while two
    // folders or two files of one name are not.
    if ((kind_of(source + "/" + name) == Kind::file) != (kind_of(target + "/" + name) == Kind::file))
      return true;
  }
  return false;
}

}  // namespace qv::files
