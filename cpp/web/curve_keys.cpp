/*
 * Loads two key pairs from files in one folder and makes those that are missing. Each pair is read
 * first, written only when its file does not exist, and then read back from disk. A new pair is
 * completed in a temporary file before it gets its final name, so several processes can start
 * together and end with the same keys.
 */
#include "web/curve_keys.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zmq.h>

#include <cerrno>
#include <fstream>
#include <random>

#include "core/errors.hpp"
#include "core/read_all.hpp"
#include "core/unique_fd.hpp"
#include "web/plugin_settings.hpp"

namespace qv::web {
namespace {

// Creates each level in turn: "/a/b" makes "/a", then "/a/b". Starting at 1 keeps the leading
// slash from giving an empty name.
void make_folder(const std::string& path) {
  std::string part;
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      part = path.substr(0, i);
      if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
        throw core::SystemError(errno, part + " cannot be created");
    }
  }
}

bool read_pair(const std::string& path, KeyPair& pair) {
  check_private_file(path);
  core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) return false;
    throw core::SystemError(errno, path + " cannot be read");
  }
  const auto text = core::read_all(fd.get());
  // 40 characters, a newline and 40 more make 81; the final newline is not required.
  if (!text || text->size() < 81 || (*text)[40] != '\n')
    throw core::Error(path + " is not a key file");
  pair.public_key = text->substr(0, 40);
  pair.secret_key = text->substr(41, 40);
  return true;
}

void write_pair(const std::string& path) {
  // 40 characters of Z85 and the terminating zero.
  char pub[41], sec[41];
  if (zmq_curve_keypair(pub, sec) != 0) throw core::SystemError(zmq_errno(), "no CURVE support in libzmq");
  std::random_device rd;
  // The temporary file lies beside the target because link() cannot cross file systems.
  const std::string tmp = path + ".new" + std::to_string(rd());
  {
    core::UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd) throw core::SystemError(errno, tmp + " cannot be created");
    const std::string text = std::string(pub) + "\n" + sec + "\n";
    if (::write(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      // Saved first, since unlink may change errno.
      const int err = errno;
      ::unlink(tmp.c_str());
      throw core::SystemError(err, tmp + " cannot be written");
    }
    ::fsync(fd.get());
  }
  // link() never replaces: whoever comes second keeps the first one's pair.
  if (::link(tmp.c_str(), path.c_str()) != 0 && errno != EEXIST) {
    const int err = errno;
    ::unlink(tmp.c_str());
    throw core::SystemError(err, path + " cannot be created");
  }
  ::unlink(tmp.c_str());
}

KeyPair load_pair(const std::string& path) {
  KeyPair pair;
  if (read_pair(path, pair)) return pair;
  write_pair(path);
  // Reads the file instead of returning the pair just made: another process may have linked its
  // own first, and the file's pair is the one that counts.
  if (!read_pair(path, pair)) throw core::Error(path + " cannot be read");
  return pair;
}

}  // namespace

ChannelKeys load_or_create_keys(const std::string& folder) {
  make_folder(folder);
  return ChannelKeys{load_pair(folder + "/host.key"), load_pair(folder + "/client.key")};
}

}  // namespace qv::web
