#pragma once
// Folders of the current user that nobody else may enter: where the engine
// keeps what another user must not plant or read (records, backups).
#include <optional>
#include <string>

namespace qv::core {

// The variable's value when it is an absolute path (XDG rules: a relative
// value is ignored), else none.
std::optional<std::string> absolute_env(const char* name);

// $HOME when absolute, else the password database's home of the user;
// core::SystemError naming `purpose` when there is none.
std::string home_folder(const std::string& purpose);

// $XDG_STATE_HOME when absolute, else ~/.local/state (home_folder): where
// what must outlast the process is kept.
std::string state_home(const std::string& purpose);

// mkdir -p: each missing folder made 0700 (less nothing: private from birth).
void make_private_folders(const std::string& path);

// core::SystemError unless `path` is a folder (not a link) of the current
// user that no one else may enter, read or write.
void require_private_folder(const std::string& path);

}  // namespace qv::core
