#include "core/records_key.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "core/errors.hpp"
#include "core/private_folder.hpp"
#include "core/unique_fd.hpp"

namespace qv::core {

namespace {

constexpr const char* kFileName = "records-key";

[[noreturn]] void fail(const std::string& what, const std::string& path) {
  const int err = errno;
  throw SystemError(err, what + " " + path + ": " + std::strerror(err));
}

RecordsKey fresh_key() {
  RecordsKey key{};
  size_t got = 0;
  while (got < key.size()) {
    const ssize_t n = ::getrandom(key.data() + got, key.size() - got, 0);
    if (n < 0 && errno != EINTR) fail("cannot draw random bytes for", "the records key");
    if (n > 0) got += static_cast<size_t>(n);
  }
  return key;
}

// The key in the file at `path`; none when there is no file, and `wrong`
// set when there is one that is not a key of the user's alone.
std::optional<RecordsKey> read_key(const std::string& path, bool* wrong) {
  *wrong = false;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd) {
    if (errno == ENOENT) return std::nullopt;
    // A link (ELOOP) or something else in the way: replaced.
    *wrong = true;
    return std::nullopt;
  }
  struct stat st{};
  RecordsKey key{};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 077) != 0 || st.st_size != static_cast<off_t>(key.size()) ||
      ::read(fd.get(), key.data(), key.size()) != static_cast<ssize_t>(key.size())) {
    *wrong = true;
    return std::nullopt;
  }
  return key;
}

// A new key in a file of its own beside the key's, 0600 from birth; removed
// unless it became the key.
class KeyFile {
 public:
  explicit KeyFile(const std::string& folder) : path_(folder + "/.records-key-XXXXXX") {
    UniqueFd fd(::mkostemp(path_.data(), O_CLOEXEC));
    if (!fd) fail("cannot create", path_);
    const RecordsKey key = fresh_key();
    if (::write(fd.get(), key.data(), key.size()) != static_cast<ssize_t>(key.size()) || fd.close() != 0) {
      const int err = errno;
      ::unlink(path_.c_str());
      errno = err;
      fail("cannot write", path_);
    }
  }
  ~KeyFile() { ::unlink(path_.c_str()); }
  KeyFile(const KeyFile&) = delete;
  KeyFile& operator=(const KeyFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

RecordsKey records_key_in(const std::string& folder) {
  const std::string path = folder + "/" + kFileName;
  // Two processes that start at once both make one: the first linked in is
  // the key, and the other reads it.
  for (int attempt = 0; attempt < 4; ++attempt) {
    bool wrong = false;
    if (auto key = read_key(path, &wrong)) return *key;
    KeyFile made(folder);
    if (wrong) {
      if (::rename(made.path().c_str(), path.c_str()) != 0) fail("cannot replace", path);
    } else if (::link(made.path().c_str(), path.c_str()) != 0 && errno != EEXIST) {
      fail("cannot create", path);
    }
  }
  errno = EAGAIN;
  fail("cannot settle on", path);
}

namespace {

struct KeyKept {
  RecordsKey key;
  std::optional<std::string> folder;
};

const KeyKept& kept() {
  static const KeyKept k = []() -> KeyKept {
    try {
      const std::string folder = state_home("the records key") + "/qvrpa";
      make_private_folders(folder);
      require_private_folder(folder);
      return {records_key_in(folder), folder};
    } catch (const Error&) {
      return {fresh_key(), std::nullopt};
    }
  }();
  return k;
}

}  // namespace

const RecordsKey& records_key() { return kept().key; }

const std::optional<std::string>& records_folder() { return kept().folder; }

}  // namespace qv::core
