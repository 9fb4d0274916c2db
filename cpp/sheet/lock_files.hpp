#pragma once
// The lock file the office keeps beside every book it has open
// (".~lock.NAME#"): one entry of comma-separated fields naming the office
// that holds the book. An office that is killed leaves it behind, and the
// next one to open the book, a person or a robot, meets a stale lock.
#include <optional>
#include <string>
#include <string_view>

namespace qv::sheet {

struct LockEntry {
  std::string office_user;  // the name set in the office's options
  std::string system_user;  // the login name of the office's user
  std::string host;
  std::string time;
  std::string profile_url;  // the office's user installation
};

// The lock file's path for a book's path.
std::string lock_file_of(const std::string& book_path);
// The entry of a lock file's text; none when the text is not one.
std::optional<LockEntry> parse_lock_entry(std::string_view text);
// Removes the lock file of `book_path` when its entry names the office of
// this user on this host whose profile is `profile_url`; any other holder's
// lock stays.
void remove_own_lock(const std::string& book_path, const std::string& profile_url);

}  // namespace qv::sheet
