#pragma once
// Which processes the browser commands end. Not every process of the
// browser's image name: only the browser the link started, the current
// user's browser processes on the profile the link uses, and the extension
// hosts they leave behind. Never a process of another user, whatever our
// rights, and never a browser of ours on another profile: other robots and
// people on the same machine keep theirs.
#include <string>
#include <vector>

#include "system/processes.hpp"

namespace qv::web {

struct LinkBrowser {
  std::string image_name;  // the image name of its processes
  std::string user_data;   // the user-data folder the link uses (link_user_data)
  // The browser the link started, while it is our own child that has not
  // been reaped (so its pid cannot have passed to another process); 0 for none.
  int started_pid = 0;
  std::string host_image;                   // the extension host's image name
  std::vector<std::string> browser_images;  // every supported browser's image name
};

// What the choice is made from.
struct ProcessSnapshot {
  std::vector<system::ProcessInfo> processes;
  // The process that holds the single-instance lock of the link's user-data
  // folder on this machine: the browser that runs on it, as browsers tell it
  // among themselves; 0 for none, and for a lock of another user or one made
  // before the process it names started (left by a browser that died).
  int lock_owner = 0;
  unsigned uid = 0;  // the current user
  int self = 0;      // the calling process
};

// Reads every process from /proc and the lock of the link's user-data
// folder. Which folder a running browser uses cannot be read from /proc: the
// browser writes its title over its arguments (one line, blanks between
// them) and blanks its environment at start; the lock it takes is what a
// second browser on the folder goes by, and so do we.
ProcessSnapshot take_snapshot(const LinkBrowser& link);

// The browsers to end: the started browser and the current user's live
// process of the link's image name that holds the lock of the link's
// user-data folder, each with the current user's processes below it.
std::vector<system::ProcessInfo> link_browsers(const ProcessSnapshot& snapshot, const LinkBrowser& link);

// The hosts to end: the current user's live host processes that run under
// no browser of another profile or of another kind (a host's browser starts
// it; one whose browser is gone serves nobody).
std::vector<system::ProcessInfo> link_hosts(const ProcessSnapshot& snapshot, const LinkBrowser& link);

}  // namespace qv::web
