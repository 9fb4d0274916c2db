#pragma once
// The browser profile's files that the link reads and repairs.
#include <optional>
#include <string>

#include "web/wire_json.hpp"

namespace qv::web {

// The whole file as strict UTF-8 JSON (a byte-order mark does not parse).
// Throws core::SystemError when it cannot be read, core::InvalidArgument
// ("PATH is not valid JSON: ...") when it does not parse.
Json read_json_file(const std::string& path);

// After the browser has been ended: marks the last exit normal, resets the
// per-site zoom levels, snoozes Edge's developer-mode warning, and writes
// Preferences back through a temporary file and a rename. With
// `clear_session`, then deletes the files directly inside Sessions. Throws
// at the first failure; nothing after it is done.
void restore_profile(const std::string& profile_folder, const std::string& browser_key,
                     bool clear_session);

// The browser's single-instance lock on the user-data folder: the link
// SingletonLock, "host-pid", that the browser makes there at start and that
// a second browser on the folder obeys.
struct InstanceLock {
  int pid = 0;         // the process it names on this machine
  unsigned owner = 0;  // the user the link belongs to
  double made = 0;     // when the link was made, in seconds since the epoch
};

// None without a lock, or for a lock of another machine.
std::optional<InstanceLock> instance_lock(const std::string& user_data_folder);

// After the browser has been ended: what its single-instance lock leaves
// when the browser could not take it down itself. The links SingletonLock,
// SingletonSocket and SingletonCookie in the user-data folder go, and so does
// the folder in the temporary folder that holds the socket the link names
// (its socket and cookie link, then the folder itself when nothing else is
// in it, and only a folder of the current user). Nothing is removed while
// the lock names a live process of this machine. Never throws: what cannot
// be removed stays.
void remove_instance_lock(const std::string& user_data_folder);

}  // namespace qv::web
