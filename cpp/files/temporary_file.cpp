/*
 * Builds a file under a hidden name next to its target and gives it the target's name by a rename,
 * so a reader of the target meets the old content or the complete new one. The constructor creates
 * the file, write appends to it, and commit must come last, since the destructor unlinks whatever
 * was not committed. Errors name the target, not the hidden file.
 */
#include "files/temporary_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>

#include "files/fault_hook.hpp"
#include "files/os_error.hpp"
#include "files/path_rules.hpp"
#include "files/rename_no_replace.hpp"

namespace qv::files {
namespace {

std::string fresh_name(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937 rng{std::random_device{}()};
  const auto [folder, name] = split(target);
  // Cutting the name to 100 bytes leaves room for the suffix within the usual limit of 255 bytes
  // for a name.
  const std::string leaf = "." + name.substr(0, 100) + ".qvtmp" + std::to_string(::getpid()) +
                           "-" + std::to_string(counter.fetch_add(1)) + "-" +
                           std::to_string(rng() % 1000000);
  return folder.empty() ? leaf : join(folder, leaf);
}

}  // namespace

TemporaryFile::TemporaryFile(const std::string& target, unsigned mode) : target_(target) {
  require_no_nul(target);
  if (int err = injected_failure(FileOp::write, target)) throw os_error(err, target);
  for (int attempt = 0; !fd_; ++attempt) {
    path_ = fresh_name(target);
    fd_.reset(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    // Only a name that is already taken leads to another try with a fresh one; other errors throw
    // at once.
    if (!fd_ && (errno != EEXIST || attempt > 100)) throw os_error(errno, target);
  }
}

TemporaryFile::~TemporaryFile() {
  if (!committed_) ::unlink(path_.c_str());
}

void TemporaryFile::write(const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd_.get(), data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw os_error(errno, target_);
    }
    done += static_cast<std::size_t>(n);
  }
}

void TemporaryFile::commit(bool replace, bool sync) {
  if (sync && ::fsync(fd_.get()) != 0) throw os_error(errno, target_);
  // Closing can report a write error that came late, so it happens before the rename, while the
  // target is still untouched.
  if (fd_.close() != 0) throw os_error(errno, target_);
  if (replace) {
    if (::rename(path_.c_str(), target_.c_str()) != 0) throw os_error(errno, target_);
  } else {
    rename_no_replace(path_, target_);
  }
  committed_ = true;
}

std::string resolve_links(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st{};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
    const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
    if (n < 0) throw os_error(errno, path);
    target.resize(static_cast<std::size_t>(n));
    // A relative link text counts from the folder that holds the link: /a/b with the text c leads
    // to /a/c.
    current = target[0] == '/' ? target : join(split(current).first, target);
  }
  throw os_error(ELOOP, path);
}

}  // namespace qv::files
