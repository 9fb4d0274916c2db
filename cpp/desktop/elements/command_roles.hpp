#pragma once
// The roles read in one engine call on elements (a click, a keystroke into
// an element), each asked of its program once. A toolkit fixes an object's
// role for as long as its path names it, so one answer serves the whole
// call. The next call asks anew: its first read of an element, the role's
// too, still finds one that went since it was found (core::ElementGone).
// Only roles: states, names, rectangles and children change under a call.
#include <optional>

namespace qv::desktop::elements {

// While one lives on the calling thread (they nest), each object's role is
// read once; the outermost one's end forgets them. Another thread's reads
// keep to their own.
class CommandRoles {
 public:
  CommandRoles();
  ~CommandRoles();
  CommandRoles(const CommandRoles&) = delete;
  CommandRoles& operator=(const CommandRoles&) = delete;
};

// By the object's program's bus name and its path (accessible_reads'
// identity): the role read of it in the calling thread's call; none outside
// one and where it was not read yet.
std::optional<int> kept_role(const char* bus_name, const char* path);
// Kept for the rest of the call; nothing outside one.
void keep_role(const char* bus_name, const char* path, int role);

}  // namespace qv::desktop::elements
