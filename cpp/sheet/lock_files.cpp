#include "sheet/lock_files.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "core/read_all.hpp"
#include "core/unique_fd.hpp"

namespace qv::sheet {
namespace {

// A lock entry is a few hundred bytes; anything far larger is not one.
constexpr std::size_t kLockFileLimit = 64 * 1024;

std::string login_name() {
  std::vector<char> buf(16384);
  struct passwd pw{};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_name) return {};
  return found->pw_name;
}

std::string host_name() {
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) return {};
  return host;
}

// The office writes the profile folder's URL with or without the closing slash.
bool same_folder_url(std::string a, std::string b) {
  while (a.size() > 1 && a.back() == '/') a.pop_back();
  while (b.size() > 1 && b.back() == '/') b.pop_back();
  return a == b;
}

}  // namespace

std::string lock_file_of(const std::string& book_path) {
  std::filesystem::path path(book_path);
  return (path.parent_path() / (".~lock." + path.filename().string() + "#")).string();
}

std::optional<LockEntry> parse_lock_entry(std::string_view text) {
  // Fields end with ',' and the entry with ';'; a backslash makes the next
  // character plain text (names and paths may hold either separator).
  std::vector<std::string> fields(1);
  bool ended = false;
  for (std::size_t i = 0; i < text.size() && !ended; ++i) {
    char c = text[i];
    if (c == '\\') {
      if (++i == text.size()) return std::nullopt;
      fields.back() += text[i];
    } else if (c == ',') {
      fields.emplace_back();
    } else if (c == ';') {
      ended = true;
    } else {
      fields.back() += c;
    }
  }
  if (!ended || fields.size() != 5) return std::nullopt;
  return LockEntry{fields[0], fields[1], fields[2], fields[3], fields[4]};
}

void remove_own_lock(const std::string& book_path, const std::string& profile_url) {
  const std::string lock = lock_file_of(book_path);
  core::UniqueFd fd(::open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st{};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  auto text = core::read_all(fd.get(), kLockFileLimit);
  if (!text) return;
  auto entry = parse_lock_entry(*text);
  if (!entry || entry->host != host_name() || entry->system_user != login_name() ||
      !same_folder_url(entry->profile_url, profile_url))
    return;
  ::unlink(lock.c_str());
}

}  // namespace qv::sheet
