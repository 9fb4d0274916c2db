/*
 * Drives an external archiver program through piped runs to pack, test and unpack archives.
 * Packing checks its arguments first, has the archiver write into a temporary folder, then swaps
 * the result into place with renames that can be undone. Unpacking tests the archive before it
 * touches the destination, then rebuilds the list of extracted files from the archiver's log,
 * checking each one against the disk. Packing judges a run by its exit code, testing and unpacking
 * by the lines on its error output.
 */
#include "files/archives.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "core/ascii_case.hpp"
#include "core/errors.hpp"
#include "files/file_ops.hpp"
#include "files/os_error.hpp"
#include "files/path_facts.hpp"
#include "files/path_rules.hpp"
#include "files/piped_run.hpp"
#include "files/rename_no_replace.hpp"

namespace qv::files {
namespace {

// The password as the archiver reads it: one line.
std::string password_input(const std::string& password) {
  // The archiver takes a single line, so a break inside the password would cut it short there.
  if (password.find_first_of("\r\n") != std::string::npos || password.find('\0') != std::string::npos)
    throw core::InvalidArgument("a password cannot hold a line break or a NUL");
  // An empty password still gives a line, "\n", which testing and extraction send when there is
  // none.
  return password + "\n";
}

// A folder only this process uses, removed with what is in it.
class PrivateFolder {
 public:
  // Made in the same folder as `beside`, so that the later rename does not have to cross file
  // systems. A bare name such as "a.zip" has no folder part and gets ".".
  explicit PrivateFolder(const std::string& beside) {
    const std::string folder = split(beside).first;
    std::string pattern = join(folder.empty() ? "." : folder, ".qvworker-XXXXXX");
    // mkdtemp writes the final name over the X's in `pattern` and creates the folder with access
    // for its owner alone.
    if (!::mkdtemp(pattern.data())) throw os_error(errno, beside);
    path_ = pattern;
  }
  // Also runs while another exception unwinds, where a second one escaping would end the process.
  ~PrivateFolder() {
    try {
      delete_tree(path_);
    } catch (...) {
    }
  }
  // A copy would delete the same folder a second time.
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A log line's path with what could lead out of the destination taken away,
// the way the archiver itself writes it: no root, no "." or "..".
std::string inner_path(const std::string& logged) {
  // ".." is dropped, not resolved: "/a/../b//c" gives "a/b/c". An empty line gives an empty path,
  // which the caller skips.
  std::string out;
  std::size_t pos = 0;
  while (pos <= logged.size()) {
    auto end = logged.find('/', pos);
    if (end == std::string::npos) end = logged.size();
    const std::string part = logged.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty() || part == "." || part == "..") continue;
    out += (out.empty() ? "" : "/") + part;
  }
  return out;
}

std::string real_path(const std::string& path) {
  // With a null buffer realpath allocates the result with malloc, hence free as the deleter. A
  // path that cannot be resolved gives "".
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

}  // namespace

std::vector<std::string> pack_arguments(const std::string& suffix, const std::string& level,
                                        bool password) {
  const std::string type = core::ascii_lower(suffix);
  if (type != ".zip" && type != ".7z") throw core::InvalidArgument("unknown archive type: " + suffix);
  std::string number;
  const std::string name = core::ascii_lower(level);
  if (name == "fastest") number = "1";
  else if (name == "standard") number = "5";
  else if (name == "best") number = "7";
  else throw core::InvalidArgument("unknown compression level: " + level);
  std::vector<std::string> args = {"a", "-mmt=on", "-bso0", type == ".zip" ? "-tzip" : "-t7z"};
  if (password) args.push_back("-p");
  args.push_back("-mx" + number);
  // Without this switch 7-Zip encrypts zip entries with the older ZipCrypto; the 7z format uses
  // AES-256 by itself.
  if (password && type == ".zip") args.push_back("-mem=AES256");
  return args;
}

bool compress(const std::string& program, const std::vector<std::string>& sources,
              const std::string& archive, const std::string& level, const std::string& password,
              const core::InterruptCheck& check) {
  require_no_nul(archive);
  // With no path at all the archiver takes everything in the current folder:
  // an empty list would pack whatever lies there.
  if (sources.empty()) return false;
  const std::string suffix = core::ascii_lower(extension(archive));
  std::vector<std::string> argv = {program};
  // A wrong suffix, level or password throws here or on the next line, before anything is created
  // on disk.
  for (auto& arg : pack_arguments(suffix, level, !password.empty())) argv.push_back(std::move(arg));
  const std::string input = password.empty() ? std::string() : password_input(password);

  PrivateFolder work(archive);
  // No file has this name yet, so the "a" command creates an archive and has none to update.
  const std::string fresh = join(work.path(), "archive" + suffix);
  argv.push_back("--");
  argv.push_back(fresh);
  argv.insert(argv.end(), sources.begin(), sources.end());
  // 7-Zip also exits with non-zero for mere warnings, such as a source it could not read; that
  // counts as failure too, and `work` removes what was written.
  if (run_piped(argv, input, check).exit_code != 0) return false;

  if (kind_of(archive) != Kind::file) {
    try {
      rename_no_replace(fresh, archive);
    } catch (const core::SystemError&) {
      return false;
    }
    return true;
  }
  // For "a.zip" this is "a.zip-bak". If that name is taken, the rename fails and the old archive
  // stays where it was.
  const std::string backup = archive + "-bak";
  try {
    rename_no_replace(archive, backup);
  } catch (const core::SystemError&) {
    return false;
  }
  try {
    // Between the two renames nothing stands at `archive`, so a failure here has to bring the
    // backup back before returning.
    rename_no_replace(fresh, archive);
  } catch (const core::SystemError&) {
    rename_no_replace(backup, archive);  // a failure here reaches the caller
    return false;
  }
  ::unlink(backup.c_str());
  return true;
}

void test_archive(const std::string& program, const std::string& archive,
                  const std::string& password, const core::InterruptCheck& check) {
  const PipedRun run =
      run_piped({program, "t", "-sccUTF-8", "--", archive}, password_input(password), check);
  if (!run.err.empty()) throw core::Error("Execute decompress command failed: " + run.err.front());
}

std::vector<std::string> extract_archive(const std::string& program, const std::string& archive,
                                         const std::string& folder, const std::string& password,
                                         const core::InterruptCheck& check) {
  require_no_nul(folder);
  // A wrong password or a damaged archive throws here, before extraction can overwrite a file in
  // `folder`.
  test_archive(program, archive, password, check);
  std::vector<std::string> argv = {program, "x", "-sccUTF-8"};
  // Overwrites without asking; a question would wait on standard input, which holds only the
  // password line.
  if (kind_of(folder) != Kind::missing) argv.push_back("-aoa");
  argv.push_back("-o" + folder);
  // Makes the archiver log each file it handles as "- path", the lines the loop below reads.
  argv.push_back("-bb3");
  argv.push_back("--");
  argv.push_back(archive);
  const PipedRun run = run_piped(argv, password_input(password), check);
  if (!run.err.empty()) {
    std::string text;
    for (const auto& line : run.err) text += (text.empty() ? "" : "\n") + line;
    throw core::Error("Execute decompress command failed: " + text);
  }
  std::vector<std::string> files;
  // Resolved only after the run, since the archiver may have just created the folder.
  const std::string root = real_path(folder);
  for (const auto& line : run.out) {
    if (line.rfind("- ", 0) != 0) continue;
    const std::string inner = inner_path(line.substr(2));
    if (inner.empty()) continue;
    const std::string candidate = join(folder, inner);
    // Drops folders, which are logged as well, and names that do not match a file on disk.
    if (kind_of(candidate) != Kind::file) continue;
    const std::string real = real_path(candidate);
    // The character after the root must be a slash: with root "/tmp/out", "/tmp/out/x" passes
    // while "/tmp/out2/x" shares the prefix but has '2' there. The root "/" already ends in its
    // slash.
    if (root.empty() || real.size() <= root.size() ||
        real.compare(0, root.size(), root) != 0 || (root != "/" && real[root.size()] != '/'))
      continue;
    files.push_back(candidate);
  }
  return files;
}

}  // namespace qv::files
